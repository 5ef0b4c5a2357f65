# Shared settings for the project's own targets: warnings stay on the targets.
add_library(orvalis_warnings INTERFACE)
target_compile_options(orvalis_warnings INTERFACE -Wall -Wextra)

# orvalis_library(<name> <sources...>): one folder, one static library with the alias
# orvalis::<name>; headers sit beside the sources and are found as "<folder>/<Header>.h"
# from the project root.
function(orvalis_library name)
  add_library(orvalis_${name} STATIC ${ARGN})
  add_library(orvalis::${name} ALIAS orvalis_${name})
  target_include_directories(orvalis_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(orvalis_${name} PRIVATE orvalis_warnings)
endfunction()

# orvalis_test(<name> SOURCES ... LIBS ...): a GoogleTest program registered with ctest.
function(orvalis_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main orvalis_warnings orvalis_test_support)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# orvalis_link_sandbox(<target>): links the sandbox-extension library into an executable.
# Nothing calls it directly (its functions are looked up by name at run time), so the
# linker is told to keep it even where --as-needed is the default.
function(orvalis_link_sandbox target)
  target_link_options(${target} PRIVATE "LINKER:--no-as-needed")
  target_link_libraries(${target} PRIVATE orvalis::sandbox)
endfunction()
