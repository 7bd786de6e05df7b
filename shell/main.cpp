#include "MainWindow.h"
#include "Travin3.h"

int main(int argc, char *argv[])
{
    // Qt 6 always scales for high-resolution displays; nothing to declare.
    travin::Travin3 app(argc, argv);
    travin::MainWindow &window = travin::main();
    app.letGoBeforeQuitting(window);
    window.show();
    const int status = app.exec();
    travin::releaseMain();
    return status;
}
