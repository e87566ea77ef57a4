# Every test runs with a home of its own, so that no test reads or changes the
# per-user settings store (or any other per-user file) of whoever runs the
# suite: HOME and the XDG base directories point into
# <build>/test-homes/<test>, made afresh at each ctest run. A fixture around
# all of them records the real store before the run and fails the run when
# the store was changed by then.
set(WEXA_TEST_HOMES ${CMAKE_BINARY_DIR}/test-homes)
set(WEXA_USER_STORE_GUARD ${CMAKE_CURRENT_LIST_DIR}/user_store_guard.cmake)

# Gives every test registered so far in the calling directory its own home
# and the guard fixture. Called at the end of each directory that adds tests.
function(wexa_isolate_tests)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test ${tests})
    set(home ${WEXA_TEST_HOMES}/${test})
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT_MODIFICATION
      HOME=set:${home}
      XDG_CONFIG_HOME=set:${home}/.config
      XDG_STATE_HOME=set:${home}/.local/state
      XDG_DATA_HOME=set:${home}/.local/share
      XDG_CACHE_HOME=set:${home}/.cache)
    set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED user_store)
  endforeach()
endfunction()

# The guard's two ends; they alone see the caller's own HOME.
function(wexa_add_user_store_guard)
  add_test(NAME user_store_recorded
    COMMAND ${CMAKE_COMMAND} -DSTEP=record -DHOMES=${WEXA_TEST_HOMES} -P ${WEXA_USER_STORE_GUARD})
  set_tests_properties(user_store_recorded PROPERTIES FIXTURES_SETUP user_store)
  add_test(NAME user_store_untouched
    COMMAND ${CMAKE_COMMAND} -DSTEP=check -DHOMES=${WEXA_TEST_HOMES} -P ${WEXA_USER_STORE_GUARD})
  set_tests_properties(user_store_untouched PROPERTIES FIXTURES_CLEANUP user_store)
endfunction()
