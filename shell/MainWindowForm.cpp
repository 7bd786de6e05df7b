#include "MainWindowForm.h"

#include "BatteryCanvas.h"
#include "FitLabel.h"
#include "FocusRing.h"
#include "Grid.h"
#include "LevelDisplay.h"
#include "LevelSlider.h"
#include "MenuBar1.h"
#include "Pictures.h"
#include "PopupMenu.h"
#include "SessionRecorder.h"
#include "StatusReply.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>

#include <algorithm>
#include <type_traits>

namespace travin {

namespace {

// The kinds of the design, as this program draws them.
enum class Kind {
    GroupBox,
    PopupMenu,
    LevelSlider,     // a channel's level: 0 to 100, from 0
    ParameterSlider, // C or D: 2 to 98, from 50
    LevelDisplay,    // read-only, centred, in the large level font; shows, takes no Tab;
                     // its help tag, as the toolTip column gives it, only while live
    Label,
    FitLabel,        // a label whose text may be long: drawn smaller rather than cut off
    PushButton,      // the design's bevel button Pause too: Return presses it, as Space does
    OffButton,       // light red, with the picture `cancel`; takes no focus: Escape is OFF
    Separator,
    Canvas,          // the battery's picture
};

enum class Start { Enabled, Disabled, Hidden };

enum Trait : unsigned {
    Plain = 0,
    SmallFont = 1 << 0,    // the small system font of the end labels
    AlignRight = 1 << 1,
    PlainText = 1 << 2,    // the unit's own text: never taken for markup
    CueOff = 1 << 3,       // an empty display reads "OFF"
    RecorderLook = 1 << 4, // bold red, in a size that fits each of the recorder's texts
};

// Stores the control made for a row under its name in the form.
using Store = void (*)(MainWindowForm &, QWidget *);
template <auto member>
void store(MainWindowForm &form, QWidget *widget)
{
    using Pointer = std::remove_reference_t<decltype(form.*member)>;
    form.*member = qobject_cast<Pointer>(widget);
    Q_ASSERT(form.*member);
}

struct Control
{
    const char *name;
    Store store;       // none: a helper of the window that the design does not name
    Kind kind;
    const char *group; // the group box that holds it; none: the window's content area
    const char *text;  // caption or text
    int left, top, width, height; // from the content area, also inside a group box
    Start start;
    unsigned traits = Plain;
    const char *toolTip = nullptr;
    const char *accessibleName = nullptr;
    const char *buddy = nullptr; // a label: the control it is the caption of
    const char *subject = nullptr; // a level display: what it shows, told while it is not live
};

// Tab walks the panel as it reads, top to bottom and left to right; Record and Stop, one
// above the other, come before the tall Pause beside them. The level displays only show
// (a click may still select their text), and OFF takes no focus: Escape is OFF from the
// keyboard.
const char *const kTabChain[] = {"ChA_Slider", "ChB_Slider", "RecordButton", "StopButton", "PauseButton", "chC_Slider",
                                 "chD_Slider", "power", "map", "mode", "serialportlist", "OpenSerial"};

// Texts not marked for translation in the table (numbers, captions the window replaces
// as it opens) have none and show as written.
QString translated(const char *text)
{
    return text ? MainWindowForm::tr(text) : QString();
}

QFont levelFont(int pixels)
{
    QFont font(QStringLiteral("Impact"));
    if (!QFontDatabase::families().contains(QStringLiteral("Impact"))) {
        // A bold condensed face stands in where Impact is not installed.
        font.setFamilies({QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans Narrow"),
                          QStringLiteral("Arial Narrow"), QStringLiteral("DejaVu Sans")});
        font.setBold(true);
        font.setStretch(QFont::Condensed);
    }
    // The window is laid out in points taken 1:1 as device-independent pixels; so is the
    // text, on the same grid as the rest.
    font.setPixelSize(pixels);
    return font;
}

QFont smallFont(const QFont &base)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 0.85);
    return font;
}

// Makes the label's font as large as it is, or smaller, so that each text reads whole
// in the label's fixed width, whatever font the desktop gives.
void fitFont(QLabel *label, const QStringList &texts)
{
    QFont font = label->font();
    const int room = label->contentsRect().width() - 2 * label->margin() - qMax(0, label->indent());
    const auto widest = [&texts](const QFont &f) {
        const QFontMetrics metrics(f);
        int width = 0;
        for (const QString &text : texts)
            width = std::max({width, metrics.horizontalAdvance(text), metrics.boundingRect(text).right() + 1});
        return width;
    };
    while (widest(font) > room) {
        if (font.pointSizeF() > 6)
            font.setPointSizeF(font.pointSizeF() - 0.5);
        else if (font.pixelSize() > 8)
            font.setPixelSize(font.pixelSize() - 1);
        else
            break;
    }
    label->setFont(font);
}

QString offButtonStyle(const Grid &grid)
{
    return QStringLiteral("QPushButton { background-color: rgb(255, 128, 128); color: black;"
                          " border: 1px solid rgb(160, 64, 64); border-radius: %1px; font-weight: bold;"
                          " font-size: %2px; }"
                          "QPushButton:pressed { background-color: rgb(230, 100, 100); }")
        .arg(grid(6))
        .arg(grid(18));
}

QWidget *make(const Control &c, QWidget *parent, const Grid &grid, const QFont &levelFont)
{
    const QString text = translated(c.text);
    switch (c.kind) {
    case Kind::GroupBox:
        return new QGroupBox(text, parent);
    case Kind::PopupMenu:
        return new PopupMenu(parent);
    case Kind::LevelSlider:
    case Kind::ParameterSlider: {
        const bool level = c.kind == Kind::LevelSlider;
        // The same rules of motion for all four; only a level slider also refuses End.
        auto *slider = new LevelSlider(level ? LevelSlider::Kind::Level : LevelSlider::Kind::Parameter, parent);
        slider->setRange(level ? 0 : 2, level ? 100 : 98);
        slider->setValue(level ? 0 : 50);
        slider->setSingleStep(1);
        slider->setPageStep(5);
        slider->setTickPosition(QSlider::TicksBelow);
        slider->setTickInterval(5);
        return slider;
    }
    case Kind::LevelDisplay: {
        auto *field = new LevelDisplay(text, parent);
        field->setSubject(translated(c.subject), translated(c.toolTip));
        field->setReadOnly(true);
        field->setAlignment(Qt::AlignCenter);
        field->setFont(levelFont);
        if (c.traits & CueOff)
            field->setPlaceholderText(levelText(0));
        field->setFocusPolicy(Qt::ClickFocus);
        return field;
    }
    case Kind::Label:
        return new QLabel(text, parent);
    case Kind::FitLabel:
        return new FitLabel(text, parent);
    case Kind::PushButton: {
        auto *button = new QPushButton(text, parent);
        button->setAutoDefault(true);
        return button;
    }
    case Kind::OffButton: {
        auto *button = new QPushButton(text, parent);
        button->setIcon(Pictures::instance().cancel());
        button->setIconSize(grid.size(32, 32));
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(offButtonStyle(grid));
        return button;
    }
    case Kind::Separator: {
        auto *line = new QFrame(parent);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        return line;
    }
    case Kind::Canvas:
        return new BatteryCanvas(parent);
    }
    return nullptr;
}

void dress(QWidget *widget, const Control &c)
{
    auto *label = qobject_cast<QLabel *>(widget);
    if (c.traits & SmallFont)
        widget->setFont(smallFont(widget->font()));
    if (label && (c.traits & AlignRight))
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (label && (c.traits & PlainText))
        label->setTextFormat(Qt::PlainText);
    if (label && (c.traits & RecorderLook)) {
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        fitFont(label, SessionRecorder::statusTexts());
        label->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    }
    if (c.toolTip && c.kind != Kind::LevelDisplay)
        widget->setToolTip(translated(c.toolTip));
    if (c.accessibleName)
        widget->setAccessibleName(translated(c.accessibleName));
    if (c.start == Start::Disabled)
        widget->setEnabled(false);
    else if (c.start == Start::Hidden)
        widget->hide();
}

} // namespace

void MainWindowForm::setup(QMainWindow *window)
{
    // A design name, once: the control's objectName and the form's member are one word.
#define NAMED(member) #member, &store<&MainWindowForm::member>
    // The design's controls in creation order (which is also the order a screen reader
    // meets them in, but for Channel A, stacked under B below).
    // `map` and `serialportlist` lie in the content area, not in their group boxes, so that
    // they read as their own captions ("Map", "Serial port"), not as the group's title.
    // The end labels stand at the ends of their slider, with the free room beside them for a
    // wide font: clow and Dlow read from the left end, Chigh and Dhigh up to the right one.
    static const Control kControls[] = {
        {NAMED(PowerGroup), Kind::GroupBox, nullptr, QT_TR_NOOP("Power"), 18, 375, 129, 67, Start::Enabled},
        {NAMED(power), Kind::PopupMenu, "PowerGroup", nullptr, 24, 405, 71, 20, Start::Disabled},
        {NAMED(map), Kind::PopupMenu, nullptr, nullptr, 98, 405, 41, 20, Start::Disabled},
        {NAMED(ChannelBGroup), Kind::GroupBox, nullptr, QT_TR_NOOP("Channel B Level"), 16, 75, 390, 69, Start::Enabled},
        {NAMED(ChB_Slider), Kind::LevelSlider, "ChannelBGroup", nullptr, 36, 105, 272, 23, Start::Disabled},
        {NAMED(ChB_Display), Kind::LevelDisplay, "ChannelBGroup", "99%", 325, 97, 74, 41, Start::Enabled, CueOff,
         nullptr, QT_TR_NOOP("Channel B level"), nullptr, QT_TR_NOOP("Channel B")},
        {NAMED(GroupBox4), Kind::GroupBox, nullptr, QT_TR_NOOP("Program Mode"), 159, 375, 249, 67, Start::Enabled},
        {NAMED(mode), Kind::PopupMenu, "GroupBox4", nullptr, 169, 405, 229, 20, Start::Disabled},
        {NAMED(ChannelAGroup), Kind::GroupBox, nullptr, QT_TR_NOOP("Channel A Level"), 16, 5, 392, 69, Start::Enabled},
        {NAMED(ChA_Slider), Kind::LevelSlider, "ChannelAGroup", nullptr, 36, 40, 272, 23, Start::Disabled},
        {NAMED(ChA_Display), Kind::LevelDisplay, "ChannelAGroup", "99%", 325, 28, 74, 41, Start::Enabled, CueOff,
         QT_TR_NOOP("Current Level of Channel A"), QT_TR_NOOP("Channel A level"), nullptr, QT_TR_NOOP("Channel A")},
        {NAMED(GroupBox2), Kind::GroupBox, nullptr, QT_TR_NOOP("Q7 Connection"), 18, 444, 388, 65, Start::Enabled, Plain,
         QT_TR_NOOP("This is the connection to your Q7")},
        {NAMED(serialportlist), Kind::PopupMenu, nullptr, nullptr, 28, 475, 227, 20, Start::Enabled},
        {NAMED(OpenSerial), Kind::PushButton, "GroupBox2", QT_TR_NOOP("Connect"), 267, 476, 128, 20, Start::Enabled, Plain,
         QT_TR_NOOP("Click this button to connect via the selected connection to your Q7. Is you Q7 in Travin Mode????")},
        {NAMED(BevelButton1), Kind::OffButton, nullptr, QT_TR_NOOP("OFF"), 20, 150, 205, 62, Start::Enabled, Plain,
         QT_TR_NOOP("Turn both Q7 outputs off (Escape, in any window of the program)")},
        {NAMED(Separator1), Kind::Separator, nullptr, nullptr, -1, 513, 430, 9, Start::Enabled},
        // Right-aligned, so the unit's version, shown over the left part of the strip, never
        // covers the connection state.
        {NAMED(status), Kind::FitLabel, nullptr, QT_TR_NOOP("Local Status"), 207, 521, 196, 19, Start::Enabled, AlignRight},
        {NAMED(VersionStatus), Kind::Label, nullptr, QT_TR_NOOP("Version ???"), 235, 521, 83, 19, Start::Hidden, PlainText},
        {NAMED(CHC_Groupbox), Kind::GroupBox, nullptr, nullptr, 17, 224, 390, 69, Start::Enabled},
        {NAMED(ChC_Display), Kind::LevelDisplay, "CHC_Groupbox", "50", 321, 239, 74, 40, Start::Enabled, Plain, nullptr,
         nullptr, nullptr, QT_TR_NOOP("parameter C")},
        // The C and D sliders read the caption of their parameter as it changes with the mode.
        {NAMED(CLabel), Kind::Label, "CHC_Groupbox", "CLabel", 119, 234, 100, 20, Start::Enabled, Plain, nullptr,
         nullptr, "chC_Slider"},
        {NAMED(chC_Slider), Kind::ParameterSlider, "CHC_Groupbox", nullptr, 31, 263, 272, 23, Start::Disabled},
        {NAMED(Chigh), Kind::Label, "CHC_Groupbox", "cHigh", 243, 233, 60, 20, Start::Enabled, SmallFont | AlignRight},
        {NAMED(clow), Kind::Label, "CHC_Groupbox", "Clow", 30, 233, 60, 20, Start::Enabled, SmallFont},
        {NAMED(ChD_groupbox), Kind::GroupBox, nullptr, nullptr, 16, 305, 390, 69, Start::Enabled},
        {NAMED(DLabel), Kind::Label, "ChD_groupbox", "DLabel", 118, 315, 100, 20, Start::Enabled, Plain, nullptr,
         nullptr, "chD_Slider"},
        {NAMED(ChD_Display), Kind::LevelDisplay, "ChD_groupbox", "50", 321, 318, 74, 40, Start::Enabled, CueOff,
         nullptr, nullptr, nullptr, QT_TR_NOOP("parameter D")},
        {NAMED(chD_Slider), Kind::ParameterSlider, "ChD_groupbox", nullptr, 30, 339, 272, 23, Start::Disabled},
        {NAMED(Dhigh), Kind::Label, "ChD_groupbox", "DHigh", 242, 314, 60, 20, Start::Enabled, SmallFont | AlignRight},
        {NAMED(Dlow), Kind::Label, "ChD_groupbox", "DLow", 30, 314, 60, 20, Start::Enabled, SmallFont},
        // On Linux Qt names a pop-up menu by the row it shows; its caption reaches a screen
        // reader as the label it is the buddy of.
        {NAMED(Label1), Kind::Label, nullptr, QT_TR_NOOP("Map"), 100, 373, 59, 20, Start::Disabled, Plain, nullptr, nullptr,
         "map"},
        {NAMED(RecordButton), Kind::PushButton, nullptr, QT_TR_NOOP("Record"), 237, 156, 80, 20, Start::Disabled, Plain,
         QT_TR_NOOP("Record the Session")},
        {NAMED(StopButton), Kind::PushButton, nullptr, QT_TR_NOOP("Stop"), 237, 188, 80, 20, Start::Disabled},
        {NAMED(PauseButton), Kind::PushButton, nullptr, QT_TR_NOOP("Pause"), 329, 156, 77, 54, Start::Disabled},
        {NAMED(RecordStatus), Kind::Label, nullptr, nullptr, 124, 521, 83, 19, Start::Enabled, RecorderLook},
        {NAMED(Battery), Kind::Canvas, nullptr, nullptr, 20, 522, 42, 22, Start::Enabled, Plain, nullptr,
         QT_TR_NOOP("Battery")},
        // The port list's caption, for screen readers only.
        {"SerialPortCaption", nullptr, Kind::Label, nullptr, QT_TR_NOOP("Serial port"), 28, 475, 227, 20, Start::Hidden, Plain,
         nullptr, nullptr, "serialportlist"},
    };
#undef NAMED

    MenuBar = new MenuBar1(window);
    window->setMenuBar(MenuBar);

    const Grid grid(window->font());
    auto *area = new QWidget(window);
    area->setObjectName(QStringLiteral("contentArea"));
    area->setFixedSize(grid.size(426, 548));
    window->setCentralWidget(area);
    window->layout()->setSizeConstraint(QLayout::SetFixedSize);

    const QFont displayFont = levelFont(grid(25));
    QHash<QString, QWidget *> made;
    for (const Control &c : kControls) {
        QWidget *parent = c.group ? made.value(QLatin1String(c.group)) : area;
        Q_ASSERT(parent); // a group box comes before what it holds
        QWidget *widget = make(c, parent, grid, displayFont);
        widget->setObjectName(QLatin1String(c.name));
        // Children of a group box are placed from its corner.
        const QPoint origin = parent == area ? QPoint() : parent->pos();
        widget->setGeometry(grid.rect(c.left, c.top, c.width, c.height).translated(-origin));
        dress(widget, c);
        made.insert(widget->objectName(), widget);
        if (c.store)
            c.store(*this, widget);
    }
    for (const Control &c : kControls) {
        if (c.buddy)
            static_cast<QLabel *>(made.value(QLatin1String(c.name)))->setBuddy(made.value(QLatin1String(c.buddy)));
    }
    ChannelAGroup->stackUnder(ChannelBGroup); // read before B, as it is seen

    for (size_t i = 1; i < std::size(kTabChain); ++i)
        QWidget::setTabOrder(made.value(QLatin1String(kTabChain[i - 1])), made.value(QLatin1String(kTabChain[i])));
    showFocusRing(window);
}

} // namespace travin
