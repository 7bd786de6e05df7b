#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QString>
#include <QUrl>

class QMessageBox;
class QPushButton;
class QTextBrowser;
class QWidget;

namespace travin {

// Help > Travin 3 Help (F1): the program's own short guide, in a window of its own and in
// the user's language, so that Help answers without a browser or anything else outside
// the program. Open README asks for the full guide; the owner opens it and says so when
// it cannot.
class HelpGuide : public QDialog
{
    Q_OBJECT

public:
    // readme: where the full guide is; journal: the file the log is kept in (empty: none).
    HelpGuide(const QString &readme, const QString &journal, QWidget *parent = nullptr);

    QTextBrowser *Text = nullptr;
    QPushButton *ReadmeButton = nullptr;
    QPushButton *CloseButton = nullptr;

    static QString guideText(const QString &readme, const QString &journal);

signals:
    void readmeRequested();
};

// What the Help menu shows beside the About window. The boxes are not modal: they leave
// the panel free, so OFF stays within reach while one is open.
class HelpBoxes
{
    Q_DECLARE_TR_FUNCTIONS(travin::HelpBoxes)

public:
    // The keys of the program, as Help lists them.
    static QString keysText();
    // A box of them, deleted when closed.
    static QMessageBox *keys(QWidget *parent);
    // About Qt, deleted when closed. Qt's own (QApplication::aboutQt) is application-modal.
    static QMessageBox *aboutQt(QWidget *parent);
    // Where Help finds the user's guide: the installed README, else the source tree's.
    static QUrl helpUrl();
};

} // namespace travin
