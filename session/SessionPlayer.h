#pragma once

#include <QWidget>

namespace travin {

class MainWindow;

class SessionPlayer : public QWidget
{
    Q_OBJECT

public:
    explicit SessionPlayer(MainWindow &main, QWidget *parent = nullptr);

private:
    MainWindow &m_main;
};

} // namespace travin
