# Run as a test: cmake -DROOT=<source dir> -DCXX=<compiler> -P CheckRepairLines.cmake
# The repair's log takes only lines made from its list of lines
# (engine/core/QXLRepairLines.h): the manager's box reads the log by that
# list, and a line written elsewhere it would take for a loss it cannot read.
# The types keep it so. Each case of CheckRepairLines.cpp writes a line into
# a place that carries lines to the log: from the list it must compile (so
# that a failure is the type's, not this harness's), from anywhere else
# (a literal, a string, a name the list does not hold) it must not.
set(cases_file ${ROOT}/cmake/CheckRepairLines.cpp)
file(STRINGS ${cases_file} cases REGEX "^#(el)?if CASE == [0-9]+")
list(LENGTH cases count)
if(count EQUAL 0)
  message(FATAL_ERROR "No case in ${cases_file}.")
endif()

set(failures "")
foreach(case RANGE 1 ${count})
  foreach(outside OFF ON)
    set(defines -DCASE=${case})
    if(outside)
      list(APPEND defines -DOUTSIDE)
    endif()
    execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -I${ROOT} ${defines} ${cases_file}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT outside AND NOT rc EQUAL 0)
      list(APPEND failures "case ${case}: the line from the list does not compile:\n${out}")
    elseif(outside AND rc EQUAL 0)
      list(APPEND failures "case ${case}: a line outside the list compiles")
    endif()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "The repair's log and the list of its lines part:\n  ${text}")
endif()
message(STATUS "${count} places of the repair's log take only lines of engine/core/QXLRepairLines.h.")
