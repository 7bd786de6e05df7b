// The one main window of a run, on the machine's own ports, clock and dialogs.
#include "Clock.h"
#include "Dialogs.h"
#include "MainWindow.h"
#include "PortFacility.h"

#include <memory>

namespace travin {

namespace {

struct SystemSeams
{
    SystemPortFacility ports;
    SystemClock clock;
    WidgetDialogs dialogs;
};

std::unique_ptr<SystemSeams> s_systemSeams;
std::unique_ptr<MainWindow> s_main;

} // namespace

MainWindow &main(Settings *settings, Journal *journal)
{
    if (s_main)
        return *s_main;
    s_systemSeams = std::make_unique<SystemSeams>();
    s_main = std::make_unique<MainWindow>(Seams{&s_systemSeams->ports, &s_systemSeams->clock,
                                                &s_systemSeams->dialogs, settings, journal});
    return *s_main;
}

void releaseMain()
{
    s_main.reset();
    s_systemSeams.reset();
}

} // namespace travin
