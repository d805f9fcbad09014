# Run after a test executable is linked (cmake -P): lists its tests that
# APART does not name and writes OUT, a CTest file with one test per
# GoogleTest suite, run in one process by the suite's filter.
#   EXE          the test executable
#   TARGET       its target's name, which prefixes each suite's test name
#                (two executables may hold suites of the same name)
#   APART        a GoogleTest filter of the tests registered one by one
#   WORKDIR      where the tests run
#   ENVIRONMENT  one NAME=value that each test runs with
#   OUT          the file to write
cmake_minimum_required(VERSION 3.25)

foreach(var EXE TARGET WORKDIR OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "AddTestSuites.cmake: ${var} is not set")
  endif()
endforeach()

set(minus "")
if(APART)
  set(minus "-${APART}")
endif()
execute_process(COMMAND "${EXE}" --gtest_list_tests "--gtest_filter=*${minus}"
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
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
  elseif(suite AND line MATCHES "^  [A-Za-z_]")
    if(NOT suite IN_LIST suites)
      list(APPEND suites "${suite}")
      set(count_${suite} 0)
    endif()
    math(EXPR count_${suite} "${count_${suite}} + 1")
  else()
    set(suite "")
  endif()
endforeach()

set(script "")
foreach(suite IN LISTS suites)
  set(name "${TARGET}:${suite}.*")
  # The larger suites first, after the sweeps: on two cores a long one
  # started last would run alone at the end.
  string(APPEND script
         "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*${minus}]==])\n"
         "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==]"
         " COST ${count_${suite}}")
  if(ENVIRONMENT)
    string(APPEND script " ENVIRONMENT [==[${ENVIRONMENT}]==]")
  endif()
  string(APPEND script ")\n")
endforeach()
file(WRITE "${OUT}" "${script}")
