# Every text of the sources is in the German catalogue, and translated: lupdate reads the
# sources into a copy of the catalogue, where a text missing from it (or one left
# unfinished) shows as an unfinished entry.
#   cmake -DLUPDATE=<lupdate> -DSOURCE=<project> -DTS=<travin3_de.ts> -DWORK=<dir> -P check_translations.cmake
file(GLOB sources
    ${SOURCE}/device/*.cpp ${SOURCE}/device/*.h
    ${SOURCE}/link/*.cpp ${SOURCE}/link/*.h
    ${SOURCE}/session/*.cpp ${SOURCE}/session/*.h
    ${SOURCE}/core/*.cpp ${SOURCE}/core/*.h
    ${SOURCE}/shell/*.cpp ${SOURCE}/shell/*.h)
set(copy ${WORK}/travin3_de_check.ts)
configure_file(${TS} ${copy} COPYONLY)
string(REPLACE ";" "\n" list "${sources}")
file(WRITE ${WORK}/travin3_de_check.lst "${list}\n")
execute_process(COMMAND ${LUPDATE} -no-obsolete -locations none @${WORK}/travin3_de_check.lst -ts ${copy}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "lupdate failed (${result}):\n${output}")
endif()
file(READ ${copy} ts)
# Each message, one at a time: the unfinished ones name their source text (a ";" of the
# text, as in "&lt;", would split CMake's list: it is set aside first).
string(REPLACE ";" "@semicolon@" ts "${ts}")
string(REPLACE "</message>" "</message>;" ts "${ts}")
set(missing "")
foreach(message IN LISTS ts)
    if(message MATCHES "type=\"unfinished\"")
        string(REGEX MATCH "<source>[^<]*</source>" source "${message}")
        string(REPLACE "@semicolon@" ";" source "${source}")
        string(APPEND missing "  ${source}\n")
    endif()
endforeach()
if(missing)
    message(FATAL_ERROR "Texts of the sources not translated in ${TS} (run the update_translations target and translate them):\n${missing}")
endif()
message(STATUS "Every text of the sources is translated in ${TS}")
