# sorvex_add_test(NAME SOURCES file... [LIBS lib...]): one GoogleTest program, registered with CTest
# case by case.
find_package(GTest REQUIRED)
include(GoogleTest)

function(sorvex_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest_main ${ARG_LIBS})
  sorvex_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()
