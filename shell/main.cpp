#include "MainWindow.h"
#include "SingleInstance.h"
#include "Travin3.h"

int main(int argc, char *argv[])
{
    // Qt 6 always scales for high-resolution displays; nothing to declare.
    travin::Travin3 app(argc, argv);
    const QStringList files = travin::sessionFileArguments(app.arguments());
    // A panel already runs: it opens the files (or comes to the front), and this start ends.
    travin::SingleInstance instance;
    if (instance.handOver(files))
        return 0;
    instance.listen();
    travin::MainWindow &window = travin::main();
    app.letGoBeforeQuitting(window);
    QObject::connect(&instance, &travin::SingleInstance::filesReceived, &window,
                     [&window](const QStringList &handed) { window.showHanded(handed); });
    window.show();
    if (!files.isEmpty())
        window.openSession(files.constFirst());
    const int status = app.exec();
    travin::releaseMain();
    return status;
}
