# Writes the test functions that a built Qt Test executable lists, one name a line.
#   -DEXECUTABLE=... -DARGS=... (what it is given before its options) -DOUTPUT=...
execute_process(COMMAND ${EXECUTABLE} ${ARGS} -functions
    OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${EXECUTABLE} -functions failed: ${result}")
endif()
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\\(\\)" functions "${listing}")
list(TRANSFORM functions REPLACE "\\(\\)$" "")
list(JOIN functions "\n" names)
file(WRITE ${OUTPUT} "${names}\n")
