# Runs PROBE, a test whose fixture is missing, under CTest with the skip mark MARK: it must show
# as skipped, and fail where ORVANE_REQUIRE_FIXTURES is set.
#   cmake -DPROBE=... -DMARK=... -DSCRATCH=... -P check_missing_fixture.cmake
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
file(WRITE ${SCRATCH}/CTestTestfile.cmake
    "add_test(probe [==[${PROBE}]==])\n"
    "set_tests_properties(probe PROPERTIES SKIP_REGULAR_EXPRESSION [==[${MARK}]==])\n")

foreach(required OFF ON)
    if(required)
        set(environment ORVANE_REQUIRE_FIXTURES=1)
    else()
        set(environment --unset=ORVANE_REQUIRE_FIXTURES)
    endif()
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env ${environment} ${CMAKE_CTEST_COMMAND} --test-dir ${SCRATCH}
        OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
    if(required AND (result EQUAL 0 OR NOT output MATCHES "probe [.]+[*]+Failed"))
        message(FATAL_ERROR "a missing fixture did not fail the run that requires it:\n${output}")
    endif()
    if(NOT required AND (NOT result EQUAL 0 OR NOT output MATCHES "probe [.]+[*]+Skipped"))
        message(FATAL_ERROR "a missing fixture did not show as skipped:\n${output}")
    endif()
endforeach()
