# Writes one CTest entry for each test function that a built Qt Test executable lists.
#   -DEXECUTABLE=... -DPREFIX=... -DOUTPUT=... -DSKIP_MARK=... (the text of a skip for a missing
#   fixture, which CTest then shows as skipped)
execute_process(COMMAND ${EXECUTABLE} -functions
    OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${EXECUTABLE} -functions failed: ${result}")
endif()
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\\(\\)" functions "${listing}")
set(entries "")
foreach(function IN LISTS functions)
    string(REPLACE "()" "" name "${function}")
    string(APPEND entries "add_test([=[${PREFIX}.${name}]=] [==[${EXECUTABLE}]==] ${name})\n"
        "set_tests_properties([=[${PREFIX}.${name}]=] PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen\n"
        "    SKIP_REGULAR_EXPRESSION [==[${SKIP_MARK}]==])\n")
endforeach()
file(WRITE ${OUTPUT} "${entries}")
