# Runs one CTest test's GoogleTest process (cmake -P): the executable with a
# filter, its output passed on. Fails when the process fails, and when it
# ran fewer tests than the listing named for the filter (a test that ended
# the process early takes the rest of its suite with it, and the exit code
# may still say success). Each test that skipped is written, with the
# reason it gave, to a file of its own under SKIPPED, which scripts/test.sh
# prints after CTest: CTest shows nothing of a test that passed, and a
# suite's test is not marked skipped (that would hide a failure beside it).
#   EXE       the test executable
#   FILTER    its --gtest_filter
#   EXPECTED  the number of tests the listing named for FILTER
#   NAME      the CTest test's name, which names its file under SKIPPED
#   SKIPPED   the folder of the skipped tests' files
cmake_minimum_required(VERSION 3.25)

foreach(var EXE FILTER EXPECTED NAME SKIPPED)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "RunTestProcess.cmake: ${var} is not set")
  endif()
endforeach()

execute_process(COMMAND "${EXE}" "--gtest_filter=${FILTER}" OUTPUT_VARIABLE out ERROR_VARIABLE out
                ECHO_OUTPUT_VARIABLE ECHO_ERROR_VARIABLE RESULT_VARIABLE rc)

# The reason of a skip stands between the test's RUN line and its SKIPPED
# line. Brackets and semicolons would keep CMake from splitting the lines.
string(REGEX REPLACE "[][;]" "" text "${out}")
string(REPLACE "\n" ";" lines "${text}")
set(skipped "")
set(current "")
set(reason "")
foreach(line IN LISTS lines)
  if(line MATCHES "^ RUN       (.*)$")
    set(current "${CMAKE_MATCH_1}")
    set(reason "")
  elseif(current AND line MATCHES "^  SKIPPED  ([^ ]+) \\(")
    string(STRIP "${reason}" reason)
    string(APPEND skipped "${CMAKE_MATCH_1}: ${reason}\n")
    set(current "")
  elseif(current AND line MATCHES "^       OK |^  FAILED  ")
    set(current "")
  elseif(current AND NOT line MATCHES ": Skipped$")
    string(APPEND reason " ${line}")
  endif()
endforeach()
string(MAKE_C_IDENTIFIER "${NAME}" file)
if(skipped)
  file(WRITE "${SKIPPED}/${file}.txt" "${skipped}")
else()
  file(REMOVE "${SKIPPED}/${file}.txt")
endif()

if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NAME}: the process ended with ${rc}")
endif()
if(NOT out MATCHES "\\[==========\\] ([0-9]+) tests? from [0-9]+ test suites? ran")
  message(FATAL_ERROR "${NAME}: the process ended before its last test (no summary)")
endif()
if(CMAKE_MATCH_1 LESS EXPECTED)
  message(FATAL_ERROR "${NAME}: the process ran ${CMAKE_MATCH_1} of the ${EXPECTED} tests its filter names")
endif()
