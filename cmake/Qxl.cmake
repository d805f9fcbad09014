# The project's root, wherever the project sits in a larger build.
get_filename_component(QXL_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

# One static library per folder, made of every .cpp file in it. A folder
# without sources yet is an interface library, so that the layers above can
# already name it.
# A program's entry file (EXCLUDE) stays out of its folder's library.
function(qxl_library name dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "EXCLUDE")
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${QXL_ROOT}/${dir}/*.cpp)
  foreach(x ${arg_EXCLUDE})
    list(REMOVE_ITEM srcs ${QXL_ROOT}/${dir}/${x})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${QXL_ROOT})
    target_link_libraries(${name} PUBLIC ${arg_UNPARSED_ARGUMENTS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${QXL_ROOT})
    target_link_libraries(${name} INTERFACE ${arg_UNPARSED_ARGUMENTS})
  endif()
endfunction()

# One test executable per library, made of every .cpp file in tests/<dir>.
# The tests that SERIAL (a GoogleTest filter) names run alone: their worker
# processes must be seen to overlap, and other tests' load would let one
# worker finish before another is even scheduled.
# QT_MAIN: the tests run under one QApplication that the executable's main
# makes before the first test.
function(qxl_tests name dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "QT_MAIN" "SERIAL" "")
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${QXL_ROOT}/tests/${dir}/*.cpp)
  if(srcs)
    if(arg_QT_MAIN)
      add_executable(${name} ${srcs} ${QXL_ROOT}/tests/support/QtTestMain.cpp)
      target_link_libraries(${name} PRIVATE ${arg_UNPARSED_ARGUMENTS} Qt6::Widgets GTest::gtest GTest::gmock)
      set_target_properties(${name} PROPERTIES AUTOMOC ON)
    else()
      add_executable(${name} ${srcs})
      target_link_libraries(${name} PRIVATE ${arg_UNPARSED_ARGUMENTS} GTest::gtest GTest::gtest_main GTest::gmock)
    endif()
    target_include_directories(${name} PRIVATE ${QXL_ROOT})
    # Tests that read data files of the source tree find them from here, not
    # from __FILE__, which a compiler cache may have made relative.
    target_compile_definitions(${name} PRIVATE QXL_SOURCE_ROOT="${QXL_ROOT}")
    # GCC 12 at -O3 reports overlapping copies inside std::string's operator+
    # with a temporary (a false positive of the compiler, not of the tests).
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-restrict)
    endif()
    # One variable only: the test discovery splits a list of them. The widget
    # tests choose the offscreen platform in their main.
    set(environment ENVIRONMENT "QXL_TOOLS_DIR=${PROJECT_BINARY_DIR}/tools")
    if(arg_SERIAL)
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${arg_SERIAL}" PROPERTIES ${environment})
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${arg_SERIAL}"
                           PROPERTIES ${environment} RUN_SERIAL TRUE)
    else()
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${environment})
    endif()
  endif()
endfunction()
