// Linked into every test program, so that one run alone (./build/tests/link/tst_guardian,
// under a debugger) sees what ctest would give it: the build's guardian, settings and
// journal kept under the build folder rather than the user's own, the English texts the
// tests compare, and Qt's offscreen platform unless a display was asked for.

#include <QByteArray>
#include <QtGlobal>

namespace {

void setDefault(const char *name, const char *value)
{
    if (!qEnvironmentVariableIsSet(name))
        qputenv(name, QByteArray(value));
}

// Before main(), so before any QCoreApplication reads its platform or its locale.
const bool environmentSet = [] {
    setDefault("QT_QPA_PLATFORM", "offscreen");
    setDefault("QT_LOGGING_RULES", "qt.qpa.*=false");
    if (*TRAVIN_TEST_GUARDIAN)
        setDefault("TRAVIN3_GUARDIAN", TRAVIN_TEST_GUARDIAN);
    setDefault("TRAVIN_TEST_DATA", TRAVIN_TEST_DATA_DIR);
    // Never the home of whoever runs the test.
    qputenv("XDG_CONFIG_HOME", QByteArray(TRAVIN_TEST_HOME_DIR "/config"));
    qputenv("XDG_STATE_HOME", QByteArray(TRAVIN_TEST_HOME_DIR "/state"));
    // LANGUAGE, when set, would choose the translation before LC_ALL does.
    qputenv("LC_ALL", QByteArray("C.UTF-8"));
    qunsetenv("LANGUAGE");
    return true;
}();

} // namespace
