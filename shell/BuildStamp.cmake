# Writes the time of this build into a source file of the program:
#   cmake -DOUT=<file> -P BuildStamp.cmake
# Run on every build. string(TIMESTAMP) takes SOURCE_DATE_EPOCH when it is set, so a
# package build gives the same program each time; the file is rewritten only when its
# text changes, so an unchanged stamp builds nothing.
if(NOT OUT)
    message(FATAL_ERROR "BuildStamp.cmake: OUT is not set")
endif()
string(TIMESTAMP epoch "%s" UTC)
set(text "// Generated on every build by BuildStamp.cmake.\n#include \"BuildInfo.h\"\n\nstatic const bool travinBuildStamped = travin::setBuildTime(${epoch});\n")
set(old "")
if(EXISTS "${OUT}")
    file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
    file(WRITE "${OUT}" "${text}")
endif()
