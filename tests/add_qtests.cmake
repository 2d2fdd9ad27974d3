# Read by CTest: one entry for each test function a built Qt Test executable listed
# (discover_qtests.cmake), run as COMMAND followed by the function's name.
#   orvane_add_qtests(PREFIX name LIST file COMMAND command...
#       [FUNCTIONS names...] [EXCLUDE names...] [ENVIRONMENT ...] [ENVIRONMENT_MODIFICATION ...]
#       [PROPERTIES name value...] [SKIP_MARK regex] [ALL_SKIPPED regex])
# An entry whose output matches SKIP_MARK shows as skipped; one that matches ALL_SKIPPED
# otherwise fails.
function(orvane_add_qtests)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "PREFIX;LIST;SKIP_MARK;ALL_SKIPPED"
        "COMMAND;FUNCTIONS;EXCLUDE;ENVIRONMENT;ENVIRONMENT_MODIFICATION;PROPERTIES")
    if(NOT EXISTS "${arg_LIST}")
        # Not built yet: an entry that fails says so instead of a run that lacks the tests.
        add_test("${arg_PREFIX}.NOT_BUILT" "${arg_PREFIX}.NOT_BUILT")
        return()
    endif()
    file(STRINGS "${arg_LIST}" listed)
    # A function named here that the executable lacks gets its entry, and fails as unknown.
    set(functions ${arg_FUNCTIONS})
    if(NOT functions)
        set(functions ${listed})
    endif()
    list(REMOVE_ITEM functions ${arg_EXCLUDE})
    foreach(name IN LISTS functions)
        set(test "${arg_PREFIX}.${name}")
        add_test("${test}" ${arg_COMMAND} "${name}")
        set_tests_properties("${test}" PROPERTIES SKIP_REGULAR_EXPRESSION "${arg_SKIP_MARK}"
            FAIL_REGULAR_EXPRESSION "${arg_ALL_SKIPPED}")
        if(arg_ENVIRONMENT)
            set_tests_properties("${test}" PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
        endif()
        if(arg_ENVIRONMENT_MODIFICATION)
            set_tests_properties("${test}" PROPERTIES
                ENVIRONMENT_MODIFICATION "${arg_ENVIRONMENT_MODIFICATION}")
        endif()
        if(arg_PROPERTIES)
            set_tests_properties("${test}" PROPERTIES ${arg_PROPERTIES})
        endif()
    endforeach()
endfunction()
