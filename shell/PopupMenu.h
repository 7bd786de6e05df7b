#pragma once

#include <QComboBox>

namespace travin {

// A pop-up menu of the panel. Its selection changes only when the user picks a row (or
// steps with the keys while it has the focus); the wheel over the closed menu, where the
// pointer may merely rest, changes nothing.
class PopupMenu : public QComboBox
{
    Q_OBJECT

public:
    explicit PopupMenu(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
};

} // namespace travin
