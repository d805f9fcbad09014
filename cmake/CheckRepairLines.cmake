# Run as a test: cmake -DROOT=<source dir> -P CheckRepairLines.cmake
# Fails when a text of the engine outside its list of repair lines has the
# form of one of them: the repair's box reads the log by that list, and a
# line written elsewhere it would take for a loss it cannot read.
set(list_file engine/core/QXLRepairLines.h)
# How the repair's lines start: a literal that starts so is one of them.
set(starts
    "Table '%s':" "Table list:" "Table '%s\\.%s'" "Create table '" "Error copying table" "Record #"
    "Problem occured" "Cannot copy field '" "Page %d of the file" "The database file is shorter"
    "The damaged database file" "The rebuilt file" "Create database error" "Cannot read the list of tables"
    "Terminated by User")
list(JOIN starts "|" wording)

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
  string(REGEX MATCHALL "[^\n]*\"(${wording})[^\n]*" lines "${text}")
  foreach(line ${lines})
    # A comment may quote a line; only a text the engine writes counts.
    if(NOT line MATCHES "^[ \t]*//")
      string(STRIP "${line}" line)
      list(APPEND failures "${rel}: ${line}")
    endif()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Repair lines written outside ${list_file} (the repair's box would not know them):\n  ${text}")
endif()
message(STATUS "Every line of the repair is written from ${list_file}.")
