# The build-time stamp: SOURCE_DATE_EPOCH is taken as it stands and leaves the file
# untouched when run again; without it, the stamp is the time of the run.
#   cmake -DSCRIPT=<BuildStamp.cmake> -DWORK=<dir> -P check_buildstamp.cmake
set(out "${WORK}/BuildStamp.cpp")
file(REMOVE "${out}")

function(stamp)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${ARGN} ${CMAKE_COMMAND} -DOUT=${out} -P ${SCRIPT}
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "BuildStamp.cmake failed: ${result}")
    endif()
endfunction()

stamp(SOURCE_DATE_EPOCH=1700000000)
file(READ "${out}" text)
if(NOT text MATCHES "setBuildTime\\(1700000000\\);")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH not used: ${text}")
endif()
file(TIMESTAMP "${out}" first "%s.%f")
stamp(SOURCE_DATE_EPOCH=1700000000)
file(TIMESTAMP "${out}" second "%s.%f")
if(NOT first STREQUAL second)
    message(FATAL_ERROR "an unchanged stamp was written again")
endif()

string(TIMESTAMP before "%s" UTC)
stamp(--unset=SOURCE_DATE_EPOCH)
file(READ "${out}" text)
string(REGEX MATCH "setBuildTime\\(([0-9]+)\\);" found "${text}")
math(EXPR late "${CMAKE_MATCH_1} - ${before}")
if(NOT found OR late LESS 0 OR late GREATER 60)
    message(FATAL_ERROR "the stamp is not the time of the build: ${text}")
endif()
