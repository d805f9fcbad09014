# Run after a test executable is linked (cmake -P): lists its tests and
# writes OUT, a CTest file with one test per GoogleTest suite of the tests
# that APART does not name, run in one process by the suite's filter, and
# one test per test that SERIAL or SWEEPS names. Each runs through
# cmake/run-test-process.sh, which fails it when its process ran fewer
# tests than the listing names here, and notes each test that skipped.
#   EXE          the test executable
#   TARGET       its target's name, which prefixes each suite's test name
#                (two executables may hold suites of the same name)
#   APART        a GoogleTest filter of the tests registered one by one
#   SERIAL       a filter of the tests that run alone (one by one)
#   SWEEPS       a filter of the sweeps (one by one, started first)
#   RUN_SWEEPS   whether the sweeps are registered (QXL_SWEEPS)
#   WORKDIR      where the tests run
#   ENVIRONMENT  one NAME=value that each test runs with
#   RUNNER       cmake/run-test-process.sh
#   SKIPPED      the folder where the runner notes skipped tests
#   OUT          the file to write
cmake_minimum_required(VERSION 3.25)

foreach(var EXE TARGET WORKDIR RUNNER SKIPPED OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "AddTestSuites.cmake: ${var} is not set")
  endif()
endforeach()

# Sets <prefix>_suites to the suites of the tests that filter names, in the
# listing's order, <prefix>_tests to the tests' full names, and
# <prefix>_count_<suite> to each suite's count.
function(list_tests filter prefix)
  execute_process(COMMAND "${EXE}" --gtest_list_tests "--gtest_filter=${filter}"
                  WORKING_DIRECTORY "${WORKDIR}" TIMEOUT 60
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${rc}):\n${listing}\n${errors}")
  endif()
  # The listing names a suite on a line of its own ("Suite." or
  # "Prefix/Suite/0.", a comment after it for typed tests), then its tests
  # indented, a value's printout after a parameterised one. The comments go
  # first: a printout may hold any character, and an unmatched bracket would
  # keep CMake from splitting the lines after it (no name holds one).
  string(REGEX REPLACE "  # [^\n]*" "" listing "${listing}")
  string(REGEX REPLACE "[][;]" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  set(tests "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.$")
      set(suite "${CMAKE_MATCH_1}")
    elseif(suite AND line MATCHES "^  ([A-Za-z_][A-Za-z0-9_/]*)")
      if(NOT suite IN_LIST suites)
        list(APPEND suites "${suite}")
        set(count_${suite} 0)
      endif()
      math(EXPR count_${suite} "${count_${suite}} + 1")
      list(APPEND tests "${suite}.${CMAKE_MATCH_1}")
    else()
      set(suite "")
    endif()
  endforeach()
  set(${prefix}_suites "${suites}" PARENT_SCOPE)
  set(${prefix}_tests "${tests}" PARENT_SCOPE)
  foreach(suite IN LISTS suites)
    set(${prefix}_count_${suite} ${count_${suite}} PARENT_SCOPE)
  endforeach()
endfunction()

set(script "")
# A CTest test NAME that runs the tests FILTER names, EXPECTED of them, with
# the properties that follow.
function(add_run name filter expected)
  string(JOIN " " properties ${ARGN})
  string(APPEND script
         "add_test([==[${name}]==] [==[${RUNNER}]==] ${expected} [==[${name}]==] [==[${SKIPPED}]==] [==[${EXE}]==]"
         " [==[--gtest_filter=${filter}]==])\n"
         "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==] ${properties}")
  if(ENVIRONMENT)
    string(APPEND script " ENVIRONMENT [==[${ENVIRONMENT}]==]")
  endif()
  string(APPEND script ")\n")
  set(script "${script}" PARENT_SCOPE)
endfunction()

set(minus "")
if(APART)
  set(minus "-${APART}")
endif()
list_tests("*${minus}" grouped)
foreach(suite IN LISTS grouped_suites)
  # The larger suites first, after the sweeps: on two cores a long one
  # started last would run alone at the end.
  add_run("${TARGET}:${suite}.*" "${suite}.*${minus}" ${grouped_count_${suite}} COST ${grouped_count_${suite}})
endforeach()

# The tests that run alone, and the sweeps, with a high cost so that CTest
# starts them first: on two cores a long test started last runs alone at
# the end. Named as GoogleTest names them.
if(SERIAL)
  set(minus "")
  if(SWEEPS)
    set(minus "-${SWEEPS}")
  endif()
  list_tests("${SERIAL}${minus}" serial)
  foreach(test IN LISTS serial_tests)
    add_run("${test}" "${test}" 1 RUN_SERIAL TRUE)
  endforeach()
endif()
if(SWEEPS AND RUN_SWEEPS)
  set(minus "")
  if(SERIAL)
    set(minus "-${SERIAL}")
  endif()
  list_tests("${SWEEPS}${minus}" sweeps)
  foreach(test IN LISTS sweeps_tests)
    add_run("${test}" "${test}" 1 COST 1000)
  endforeach()
endif()
file(WRITE "${OUT}" "${script}")
