#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace travin {

class Clock;

// The product's address, opened by Visit Website.
inline constexpr char kProductWebPage[] = "https://travin3.example.org/";

class AboutWindow : public QDialog
{
    Q_OBJECT

public:
    AboutWindow(const Clock &clock, QWidget *parent = nullptr);

    QPushButton *PushButton1 = nullptr;
    QPushButton *VisitWebsiteButton = nullptr;
    QLabel *AboutLabelVersion = nullptr;
    QLabel *AboutLabelCopyright = nullptr;
    QLabel *AboutLabelBuild = nullptr;

private:
    void VisitWebsiteButton_Action();
};

} // namespace travin
