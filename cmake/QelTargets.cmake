# Shared compile settings and helpers that collect a module's sources by folder,
# so adding a file never means editing a target list.

add_compile_options(-Wall -Wextra -Wno-missing-field-initializers -ffp-contract=off)
# Our scripts and CI turn warnings into errors; a plain configure (a user's own build type and
# compiler) keeps them as warnings, since a newer or older compiler may warn where ours does not.
option(QEL_WERROR "Treat warnings as errors" OFF)
if(QEL_WERROR)
  add_compile_options(-Werror)
endif()

if(QEL_SANITIZE)
  add_compile_options(-fsanitize=${QEL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${QEL_SANITIZE})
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

# qel_test(<name> <dir> LIBS ...): one GoogleTest binary from every .cpp below <dir>.
function(qel_test name dir)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  qel_sources(srcs ${dir})
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${dir})
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES TRUE PROPERTIES TIMEOUT 600 LABELS ${name})
endfunction()

