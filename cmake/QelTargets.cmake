# Shared compile settings and helpers that collect a module's sources by folder,
# so adding a file never means editing a target list.

add_compile_options(-Wall -Wextra -Wno-missing-field-initializers -ffp-contract=off)
# Our scripts and CI turn warnings into errors; a plain configure (a user's own build type and
# compiler) keeps them as warnings, since a newer or older compiler may warn where ours does not.
option(QEL_WERROR "Treat warnings as errors" OFF)
if(QEL_WERROR)
  add_compile_options(-Werror)
endif()

# Debug information for every file, whatever the build type: empty keeps the build type's, 0 none, 1 line
# tables only (enough for the sanitizers' and a debugger's stack traces). Full information is about half
# of a heavy file's compile time, so CI builds its clang sanitizer tree with 1 and the GCC release tree,
# which builds only the Node module for its tests, with 0.
set(QEL_DEBUG_INFO "" CACHE STRING "Debug information level: empty (the build type's), 0 or 1")
if(NOT QEL_DEBUG_INFO STREQUAL "")
  if(NOT QEL_DEBUG_INFO MATCHES "^[0-3]$")
    message(FATAL_ERROR "QEL_DEBUG_INFO is empty or a level from 0 to 3, not ${QEL_DEBUG_INFO}")
  endif()
  add_compile_options(-g${QEL_DEBUG_INFO})
endif()

# Test sources' own optimization level, over the build type's: empty keeps the build type's. CI's sanitizer
# tree compiles its tests at 0 (optimizing test code that runs once was a third of their compile time) and
# the libraries at 1, for the fuzz targets' speed.
set(QEL_TEST_OPTIMIZE "" CACHE STRING "Optimization level of the test binaries' sources: empty (the build type's) or 0-3")
if(NOT QEL_TEST_OPTIMIZE MATCHES "^[0-3]?$")
  message(FATAL_ERROR "QEL_TEST_OPTIMIZE is empty or a level from 0 to 3, not ${QEL_TEST_OPTIMIZE}")
endif()

if(QEL_SANITIZE MATCHES "thread" AND QEL_SANITIZE MATCHES "address")
  message(FATAL_ERROR "QEL_SANITIZE: thread cannot be combined with address, not ${QEL_SANITIZE}")
endif()
if(QEL_SANITIZE)
  add_compile_options(-fsanitize=${QEL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${QEL_SANITIZE})
  # An instrumented test binary is hundreds of megabytes; linked position-dependent, the loader has almost
  # nothing to relocate, where a PIE spends seconds of every test process on it.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()

# qel_sources(<out-var> <dir> [EXCLUDE <dir>...]): every .cpp below <dir>.
function(qel_sources out dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER found EXCLUDE REGEX "^${ex}/")
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# qel_test(<name> <dir> LIBS ... [SANITIZED_SHARDS <n>]): one GoogleTest binary from every .cpp below
# <dir>. Every test is a ctest test of its own, except in a sanitizer tree for a binary given
# SANITIZED_SHARDS: there an instrumented process takes about two seconds to start (registering its
# globals with ASan), so the binary runs as <n> processes of a share of its tests each, <name>.shard<i>
# (run one test with the binary's --gtest_filter).
function(qel_test name dir)
  cmake_parse_arguments(ARG "" "SANITIZED_SHARDS" "LIBS" ${ARGN})
  qel_sources(srcs ${dir})
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${dir})
  if(NOT QEL_TEST_OPTIMIZE STREQUAL "")
    target_compile_options(${name} PRIVATE -O${QEL_TEST_OPTIMIZE})
  endif()
  if(QEL_SANITIZE AND ARG_SANITIZED_SHARDS)
    math(EXPR last "${ARG_SANITIZED_SHARDS} - 1")
    foreach(shard RANGE ${last})
      add_test(NAME ${name}.shard${shard} COMMAND ${name})
      set_tests_properties(${name}.shard${shard} PROPERTIES TIMEOUT 1200 LABELS ${name}
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SANITIZED_SHARDS};GTEST_SHARD_INDEX=${shard}")
    endforeach()
    return()
  endif()
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES TRUE PROPERTIES TIMEOUT 600 LABELS ${name})
endfunction()

# Fuzzing: a build tree of its own, configured with clang (CC=clang CXX=clang++ -DQEL_FUZZ=ON; scripts/fuzz
# does it). Every target gets libFuzzer's coverage instrumentation; with QEL_SANITIZE the sanitizers too.
option(QEL_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(QEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QEL_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_custom_target(fuzz-all)
endif()

# fuzz_target(<name> <source>... [LIBS <lib>...]): the libFuzzer program fuzz-<name>, written to
# <build>/fuzz/; nothing when QEL_FUZZ is off. scripts/fuzz runs every program found there.
function(fuzz_target name)
  if(NOT QEL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(fuzz-${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(fuzz-${name} PRIVATE ${ARG_LIBS})
  target_link_options(fuzz-${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz-${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(fuzz-all fuzz-${name})
endfunction()

# Unity batches, where a tree builds in them (CMAKE_UNITY_BUILD): one batch per folder of a target, holding
# every file of that folder and nothing else. Adding a file then regroups only its own folder, so a clash of
# file-local names shows where the file was added. Called once, after every target exists.
function(qel_unity_batches_by_folder)
  set(pending ${PROJECT_SOURCE_DIR})
  while(pending)
    list(POP_FRONT pending dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
        continue()
      endif()
      set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
      get_target_property(sources ${target} SOURCES)
      foreach(source IN LISTS sources)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} OUTPUT_VARIABLE path)
        cmake_path(GET path PARENT_PATH folder)
        cmake_path(RELATIVE_PATH folder BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
        string(MAKE_C_IDENTIFIER "${folder}" group)
        set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${group})
      endforeach()
    endforeach()
  endwhile()
endfunction()
