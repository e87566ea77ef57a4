# cmake -DSTEP=record|check -DHOMES=<dir> -P user_store_guard.cmake
#
# record: makes the tests' homes afresh under HOMES and writes down the
# station's per-user settings store of the caller (every file under
# KVL_METEO in $XDG_CONFIG_HOME and in ~/.config, with its SHA-256, or that
# there is none).
# check: fails, naming what changed, when the store is not as recorded.
# Every test runs with a home of its own (test_homes.cmake), so a change here
# is a test (or a program it started) that found the caller's store anyway.
cmake_minimum_required(VERSION 3.16)

function(store_state out)
  set(places)
  if(DEFINED ENV{XDG_CONFIG_HOME} AND NOT "$ENV{XDG_CONFIG_HOME}" STREQUAL "")
    list(APPEND places "$ENV{XDG_CONFIG_HOME}/KVL_METEO")
  endif()
  if(DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
    list(APPEND places "$ENV{HOME}/.config/KVL_METEO")
  endif()
  list(REMOVE_DUPLICATES places)
  set(state "")
  foreach(place ${places})
    if(NOT EXISTS "${place}")
      string(APPEND state "${place}: none\n")
      continue()
    endif()
    file(GLOB_RECURSE files LIST_DIRECTORIES false "${place}/*")
    list(SORT files)
    string(APPEND state "${place}: present\n")
    foreach(f ${files})
      file(SHA256 "${f}" sum)
      string(APPEND state "${f} ${sum}\n")
    endforeach()
  endforeach()
  set(${out} "${state}" PARENT_SCOPE)
endfunction()

if(NOT HOMES)
  message(FATAL_ERROR "HOMES is not given")
endif()
set(record "${HOMES}/user-store.recorded")

if(STEP STREQUAL "record")
  file(REMOVE_RECURSE "${HOMES}")
  file(MAKE_DIRECTORY "${HOMES}")
  store_state(state)
  file(WRITE "${record}" "${state}")
  message(STATUS "the per-user store before the tests:\n${state}")
elseif(STEP STREQUAL "check")
  if(NOT EXISTS "${record}")
    message(FATAL_ERROR "no record of the per-user store (${record}): was user_store_recorded run?")
  endif()
  file(READ "${record}" before)
  store_state(after)
  if(NOT before STREQUAL after)
    message(FATAL_ERROR "a test changed the caller's own settings store\n"
      "before the tests:\n${before}\nafter them:\n${after}\n"
      "Every test runs with HOME and XDG_CONFIG_HOME in ${HOMES}/<test>; one reached past them "
      "(or a station or another test run on this machine wrote it meanwhile: the same HOME there).")
  endif()
  message(STATUS "the per-user store is as before the tests")
else()
  message(FATAL_ERROR "STEP is record or check")
endif()
