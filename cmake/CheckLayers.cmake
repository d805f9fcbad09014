# Run as a test: cmake -DROOT=<source dir> -P CheckLayers.cmake
# Fails when a file of a layer includes a header of a higher layer, or when a
# file of the product outside platform/ includes an operating-system header.
# Tests and tools may use the operating system to drive the product.

# Lowest first; folders on one line share a rank and may not include each other.
set(layers platform engine/coding engine/core engine/storage engine/datasets engine/sql Common gui "user|manager")
set(os_headers "^(sys|linux|asm|bits|netinet|arpa|net)/|^(unistd|fcntl|pthread|dirent|dlfcn|poll|sched|semaphore|spawn|termios|pwd|grp|syslog|signal|windows|io|direct|mqueue|aio)\\.h$")

set(failures "")
set(rank 0)
foreach(layer ${layers})
  string(REPLACE "|" ";" dirs "${layer}")
  set(higher "")
  math(EXPR next "${rank} + 1")
  list(LENGTH layers n)
  if(next LESS n)
    list(SUBLIST layers ${next} -1 higher_layers)
    foreach(h ${higher_layers})
      string(REPLACE "|" ";" hdirs "${h}")
      list(APPEND higher ${hdirs})
    endforeach()
  endif()
  foreach(dir ${dirs})
    file(GLOB_RECURSE files ${ROOT}/${dir}/*.h ${ROOT}/${dir}/*.cpp)
    foreach(f ${files})
      file(STRINGS ${f} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
      file(RELATIVE_PATH rel ${ROOT} ${f})
      foreach(line ${includes})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" inc "${line}")
        foreach(h ${higher})
          if(inc MATCHES "^${h}/")
            list(APPEND failures "${rel}: includes ${inc} of the higher layer ${h}")
          endif()
        endforeach()
        if(NOT dir STREQUAL "platform" AND inc MATCHES "${os_headers}")
          list(APPEND failures "${rel}: includes the operating-system header ${inc} (only platform/ may)")
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(rank ${next})
endforeach()

# Fails every file below dir, except the one named by allowed, that includes
# a header matching forbidden; why ends the message.
function(forbid_includes dir forbidden allowed why)
  file(GLOB_RECURSE files ${ROOT}/${dir}/*.h ${ROOT}/${dir}/*.cpp)
  foreach(f ${files})
    file(RELATIVE_PATH rel ${ROOT} ${f})
    if(rel STREQUAL allowed)
      continue()
    endif()
    file(STRINGS ${f} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" inc "${line}")
      if(inc MATCHES "${forbidden}")
        list(APPEND failures "${rel}: includes ${inc}, ${why}")
      endif()
    endforeach()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# Inside a layer: the page store is the storage layer's base, so that every
# other storage folder stands on its one interface and never the reverse.
forbid_includes(engine/storage/pager "^engine/storage/(files|locks|btree|records|blobs|disk|memory|temporary)/" ""
                "which stands on engine/storage/pager")
# The dataset layer works on the abstract engine; only its one maker knows
# the concrete engines by their headers.
forbid_includes(engine/datasets "^engine/storage/(disk|temporary|memory)/" engine/datasets/QXLEngineMaker.cpp
                "a concrete engine (only engine/datasets/QXLEngineMaker.cpp may)")

# Inside the SQL layer, lowest first: the nodes see an operator only through
# the column source they declare, the grammar an expression only through its
# parse settings, so that each folder stands on those below it.
set(sql_folders lexer nodes grammar expr operators planner statements query)
list(LENGTH sql_folders sql_count)
set(position 0)
foreach(folder ${sql_folders})
  math(EXPR above "${position} + 1")
  if(above LESS sql_count)
    list(SUBLIST sql_folders ${above} -1 higher_folders)
    list(JOIN higher_folders "|" higher_folders)
    file(GLOB_RECURSE files ${ROOT}/engine/sql/${folder}/*.h ${ROOT}/engine/sql/${folder}/*.cpp)
    foreach(f ${files})
      file(STRINGS ${f} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
      file(RELATIVE_PATH rel ${ROOT} ${f})
      foreach(line ${includes})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" inc "${line}")
        if(inc MATCHES "^engine/sql/(${higher_folders})/")
          list(APPEND failures "${rel}: includes ${inc} of a higher folder of the SQL layer")
        endif()
      endforeach()
    endforeach()
  endif()
  set(position ${above})
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Layering broken:\n  ${text}")
endif()
message(STATUS "Layers include only downwards; the operating system only from platform/.")
