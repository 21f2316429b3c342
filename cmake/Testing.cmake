# sorvex_add_test(NAME SOURCES file... [LIBS lib...] [PROPERTIES name value...]): one GoogleTest
# program, registered with CTest case by case, each case with the properties given.
if(CMAKE_CROSSCOMPILING)
  # Debian ships GoogleTest's libraries for the host only; a cross build compiles them from the
  # source that the googletest package installs (which names its targets GTest::gtest_main too).
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # The programs run under the emulator; listing their cases waits for the test run, where the
  # emulator is already up, instead of running it once per program during the build.
  set(SORVEX_TEST_DISCOVERY PRE_TEST)
else()
  find_package(GTest REQUIRED)
  set(SORVEX_TEST_DISCOVERY POST_BUILD)
endif()
include(GoogleTest)

function(sorvex_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest_main ${ARG_LIBS})
  sorvex_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE ${SORVEX_TEST_DISCOVERY}
                       PROPERTIES TIMEOUT 600 ${ARG_PROPERTIES})
endfunction()
