# Checks that a program carries the hardening Debian's packages have (what lintian and
# hardening-check look for): a position-independent program, relocations made read-only
# and bound before it runs, guarded stacks, and checked string and memory calls where the
# build fortifies them.
#   cmake -DREADELF=<readelf> -DPROGRAM=<program> -DFORTIFY=ON|OFF -P check_hardening.cmake
execute_process(COMMAND ${READELF} -W --file-header --program-headers --dynamic --dyn-syms ${PROGRAM}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "readelf could not read ${PROGRAM}: ${err}")
endif()

set(missing)
macro(expect what pattern)
    if(NOT out MATCHES "${pattern}")
        list(APPEND missing "${what}")
    endif()
endmacro()
expect("position-independent (Type DYN)" "Type:[ ]+DYN")
expect("PIE flag" "\\(FLAGS_1\\)[^\n]*PIE")
expect("relro (GNU_RELRO)" "GNU_RELRO")
expect("bindnow (BIND_NOW)" "\\(FLAGS\\)[^\n]*BIND_NOW|\\(BIND_NOW\\)|\\(FLAGS_1\\)[^\n]*NOW")
expect("stack protector (__stack_chk_fail)" "__stack_chk_fail")
if(FORTIFY)
    expect("fortified calls (__*_chk)" "__[a-z0-9_]+_chk@")
endif()
if(missing)
    list(JOIN missing ", " list)
    message(FATAL_ERROR "${PROGRAM} lacks: ${list}")
endif()
message(STATUS "${PROGRAM}: hardened")
