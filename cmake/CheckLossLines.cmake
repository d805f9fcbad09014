# Run as a test: cmake -DROOT=<source dir> -P CheckLossLines.cmake
# Fails when a text of the engine outside its list of loss lines says, in
# the list's wording, that something was lost: the repair's box reads the
# log by that list, and a line written elsewhere it would not know.
set(list_file engine/core/QXLRepairLossLines.h)
file(READ ${ROOT}/${list_file} list_text)
if(NOT list_text MATCHES "LossWording =[ \t\n]*\"([^\"]+)\";")
  message(FATAL_ERROR "${list_file}: no LossWording found")
endif()
set(wording "${CMAKE_MATCH_1}")

set(failures "")
file(GLOB_RECURSE files ${ROOT}/engine/*.h ${ROOT}/engine/*.cpp)
foreach(f ${files})
  file(RELATIVE_PATH rel ${ROOT} ${f})
  if(rel STREQUAL list_file)
    continue()
  endif()
  # A CMake list splits at semicolons, which the engine's texts hold.
  file(READ ${f} text)
  string(REPLACE ";" "," text "${text}")
  # A comment may speak of a loss; only a text the engine writes counts.
  string(REGEX MATCHALL "[^\n]*\"[^\"\n]*(${wording})[^\n]*" lines "${text}")
  foreach(line ${lines})
    if(NOT line MATCHES "^[ \t]*//")
      string(STRIP "${line}" line)
      list(APPEND failures "${rel}: ${line}")
    endif()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Loss lines written outside ${list_file} (the repair's box would not read them):\n  ${text}")
endif()
message(STATUS "Every loss line of the engine is written from ${list_file}.")
