# The project's root, wherever the project sits in a larger build.
get_filename_component(QXL_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

# A unity build compiles a target's sources in batches, one compiler run per
# batch: most of a test file's compile time goes to parsing the same headers
# (GoogleTest's, the engine's) again, so scripts/test.sh builds this way. Off
# by default: a developer's one-file change would recompile its whole batch,
# and batches made in another folder miss the compiler cache. A file whose
# file-local names (anonymous namespace, static) are also defined by another
# file of its target is compiled on its own: the target's UNITY_APART list,
# written beside the names that clash.
option(QXL_UNITY "Compile libraries and test executables in batches of files" OFF)
set(QXL_UNITY_BATCH 32 CACHE STRING "Source files per batch of the unity build")

function(qxl_unity target dir)
  if(NOT QXL_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QXL_UNITY_BATCH})
  # GCC takes every included .cpp for a header, where a class with linkage
  # (a GoogleTest case) deriving from a file-local fixture is worth a warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  foreach(x ${ARGN})
    if(NOT EXISTS ${QXL_ROOT}/${dir}/${x})
      message(FATAL_ERROR "UNITY_APART of ${target}: ${dir}/${x} does not exist")
    endif()
    set_source_files_properties(${QXL_ROOT}/${dir}/${x} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()

# One static library per folder, made of every .cpp file in it. A folder
# without sources yet is an interface library, so that the layers above can
# already name it.
# A program's entry file (EXCLUDE) stays out of its folder's library.
function(qxl_library name dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "EXCLUDE;UNITY_APART")
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${QXL_ROOT}/${dir}/*.cpp)
  foreach(x ${arg_EXCLUDE})
    list(REMOVE_ITEM srcs ${QXL_ROOT}/${dir}/${x})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${QXL_ROOT})
    target_link_libraries(${name} PUBLIC ${arg_UNPARSED_ARGUMENTS})
    qxl_unity(${name} ${dir} ${arg_UNITY_APART})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${QXL_ROOT})
    target_link_libraries(${name} INTERFACE ${arg_UNPARSED_ARGUMENTS})
  endif()
endfunction()

# QXL_SOURCE_CHECKS: the tests that read or compile the sources (the layers'
# includes, the repair's lines) rather than run what was built.
option(QXL_SOURCE_CHECKS "Add the tests that check the sources themselves" ON)

# QXL_CONCURRENT_TESTS_ONLY (for the ThreadSanitizer build): a test
# executable is made of the test files that start threads or processes only.
# The engine starts no thread of its own, so a test on one thread cannot show
# a race, and building and running every other test again under the
# sanitizer cost CI a large share of its time. A file counts when it names a
# thread, an asynchronous call, fork, popen, a process or the tools folder,
# itself or through a header of tests/ that does (found to any depth).
option(QXL_CONCURRENT_TESTS_ONLY "Build only the test files that start threads or processes" OFF)
set(QXL_CONCURRENT_PATTERN "QXL_TOOLS_DIR|std::j?thread|std::async|[^a-z_]fork[(]|[^a-z_]popen[(]|posix_spawn|QProcess|QThread|QtConcurrent")

function(qxl_concurrent_headers out)
  file(GLOB_RECURSE headers ${QXL_ROOT}/tests/*.h)
  set(found "")
  set(grown TRUE)
  while(grown)
    set(grown FALSE)
    foreach(h ${headers})
      if(h IN_LIST found)
        continue()
      endif()
      set(pattern "${QXL_CONCURRENT_PATTERN}")
      foreach(f ${found})
        get_filename_component(n ${f} NAME)
        string(REPLACE "." "[.]" n ${n})
        string(APPEND pattern "|#include \"(.*/)?${n}\"")
      endforeach()
      file(STRINGS ${h} hits REGEX "${pattern}")
      if(hits)
        list(APPEND found ${h})
        set(grown TRUE)
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(qxl_concurrent_only srcs_var)
  get_property(headers GLOBAL PROPERTY QXL_CONCURRENT_HEADERS)
  get_property(known GLOBAL PROPERTY QXL_CONCURRENT_HEADERS_KNOWN)
  if(NOT known)
    qxl_concurrent_headers(headers)
    set_property(GLOBAL PROPERTY QXL_CONCURRENT_HEADERS ${headers})
    set_property(GLOBAL PROPERTY QXL_CONCURRENT_HEADERS_KNOWN TRUE)
  endif()
  set(pattern "${QXL_CONCURRENT_PATTERN}")
  foreach(f ${headers})
    get_filename_component(n ${f} NAME)
    string(REPLACE "." "[.]" n ${n})
    string(APPEND pattern "|#include \"(.*/)?${n}\"")
  endforeach()
  set(kept "")
  foreach(src ${${srcs_var}})
    file(STRINGS ${src} hits REGEX "${pattern}")
    if(hits)
      list(APPEND kept ${src})
    endif()
  endforeach()
  set(${srcs_var} ${kept} PARENT_SCOPE)
endfunction()

# An executable that the tests start many times (each suite of tests is a
# process of its own, each sweep step and each worker too) links without
# position independence in the test builds: the dynamic loader relocated every
# pointer of its data at each start, half of a sanitized do-nothing test's
# time. ThreadSanitizer needs a position-independent executable, and the
# release keeps address randomisation.
function(qxl_quick_start target)
  if(QXL_TESTS AND NOT QXL_TSAN)
    target_link_options(${target} PRIVATE -no-pie)
  endif()
endfunction()

# A target's SWEEPS filter names its deterministic sweeps (a fault or a kill
# at every write, every page damaged, a long random run with a fixed seed)
# and its tests over large fixtures. The optimised configuration of
# scripts/test.sh runs them whole, where they are fast; under the sanitizers
# (QXL_SWEEP_SAMPLE) each judges a spread of its steps that meets every kind
# of write it makes (tests/support/SweepSpread.h), since a memory fault
# shows at whichever step meets it. QXL_SWEEPS off (the
# ThreadSanitizer configuration, whose tests are the concurrent ones) leaves
# them out: they run on one thread.
option(QXL_SWEEPS "Register the tests that a test target's SWEEPS filter names" ON)

# The tests of a test executable that SERIAL and SWEEPS do not name run one
# suite to a process: a CTest test per suite ("core_tests:Suite.*"), found
# once the executable is linked. Under the sanitizers a process took 0.1 to
# 0.4 s to start and to check for leaks at its end, several times most
# tests' own time: the engine's core tests took 62 s one to a process and
# 8 s in one. The tests those filters name (the sweeps, the ones that run
# alone) stay one to a process. Every test process runs through
# cmake/run-test-process.sh: it fails when the process ran fewer tests than it
# was given (one that ended early takes the rest of its suite with it), and
# notes each test that skipped, with its reason, under the build folder's
# skipped-tests, which scripts/test.sh prints after CTest. A suite's test is
# not marked skipped when one of its tests skips (CTest would mark it so
# whatever its exit code, hiding a failure beside the skip).
function(qxl_add_test_suites target serial sweeps environment)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  string(JOIN ":" apart ${serial} ${sweeps})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} "-DEXE=$<TARGET_FILE:${target}>" -DTARGET=${target} "-DAPART=${apart}"
            "-DSERIAL=${serial}" "-DSWEEPS=${sweeps}" -DRUN_SWEEPS=${QXL_SWEEPS}
            "-DWORKDIR=${CMAKE_CURRENT_BINARY_DIR}" "-DENVIRONMENT=${environment}"
            "-DRUNNER=${QXL_ROOT}/cmake/run-test-process.sh" "-DSKIPPED=${PROJECT_BINARY_DIR}/skipped-tests"
            "-DOUT=${out}" -P ${QXL_ROOT}/cmake/AddTestSuites.cmake
    BYPRODUCTS ${out} VERBATIM)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/skipped-tests)
  file(WRITE ${include} "if(EXISTS [==[${out}]==])\n  include([==[${out}]==])\nelse()\n"
                        "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

# One test executable per library, made of every .cpp file in tests/<dir>.
# The tests that SERIAL (a GoogleTest filter) names run alone: they assert
# that their worker processes overlapped, which other tests' load could
# prevent by letting one worker finish before another is even scheduled.
# Every other test runs beside others, so it waits on gates, never on time.
# QT_MAIN: the tests run under one QApplication that the executable's main
# makes before the first test.
function(qxl_tests name dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "QT_MAIN" "SERIAL;SWEEPS" "UNITY_APART")
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${QXL_ROOT}/tests/${dir}/*.cpp)
  if(QXL_CONCURRENT_TESTS_ONLY)
    qxl_concurrent_only(srcs)
  endif()
  if(srcs)
    if(arg_QT_MAIN)
      add_executable(${name} ${srcs} ${QXL_ROOT}/tests/support/QtTestMain.cpp)
      target_link_libraries(${name} PRIVATE ${arg_UNPARSED_ARGUMENTS} Qt6::Widgets GTest::gtest GTest::gmock)
      set_target_properties(${name} PROPERTIES AUTOMOC ON)
      # Compiled apart in a unity build: it means GoogleTest's testing, which
      # the programs' tests, using their own namespaces, see twice.
      set_source_files_properties(${QXL_ROOT}/tests/support/QtTestMain.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      # What the widget and print tests leave to be looked at goes under the
      # build tree, never into the sources.
      target_compile_definitions(${name} PRIVATE QXL_TEST_OUTPUT_DIR="${PROJECT_BINARY_DIR}/test_output")
    else()
      add_executable(${name} ${srcs})
      target_link_libraries(${name} PRIVATE ${arg_UNPARSED_ARGUMENTS} GTest::gtest GTest::gtest_main GTest::gmock)
    endif()
    target_include_directories(${name} PRIVATE ${QXL_ROOT})
    qxl_unity(${name} tests/${dir} ${arg_UNITY_APART})
    qxl_quick_start(${name})
    if(QXL_SANITIZE OR QXL_TSAN)
      target_compile_definitions(${name} PRIVATE QXL_SWEEP_SAMPLE)
    endif()
    # What every configuration optimises is the code under test, in the
    # libraries; the tests' own code is glue around its calls, and compiled
    # at -O1 or -O2 it took CI more time than all the libraries together.
    target_compile_options(${name} PRIVATE -O0)
    # Tests that read data files of the source tree find them from here, not
    # from __FILE__, which a compiler cache may have made relative.
    target_compile_definitions(${name} PRIVATE QXL_SOURCE_ROOT="${QXL_ROOT}")
    # GCC 12 at -O3 reports overlapping copies inside std::string's operator+
    # with a temporary (a false positive of the compiler, not of the tests).
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-restrict)
    endif()
    # One variable only: the test registration splits a list of them. The
    # widget tests choose the offscreen platform in their main.
    set(tools "QXL_TOOLS_DIR=${PROJECT_BINARY_DIR}/tools")
    # GoogleTest filters: the tests that run alone, then the sweeps,
    # registered one by one; the sweeps with a high cost so that CTest starts
    # them first: on two cores a long test started last runs alone at the end.
    qxl_add_test_suites(${name} "${arg_SERIAL}" "${arg_SWEEPS}" "${tools}")
  endif()
endfunction()
