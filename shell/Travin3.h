#pragma once

#include <QApplication>

namespace travin {

// The application object: names, version, and nothing of its own beyond that.
class Travin3 : public QApplication
{
    Q_OBJECT

public:
    Travin3(int &argc, char **argv);
};

} // namespace travin
