include(GoogleTest)

# vorlen_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [QT_APP] [TIMEOUT seconds])
# Builds one GoogleTest binary and registers its cases with ctest. QT_APP gives the
# binary a main() that creates a QApplication first (for widgets, QML and signals).
function(vorlen_add_test name)
  cmake_parse_arguments(T "QT_APP" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_QT_APP)
    target_link_libraries(${name} PRIVATE vorlen_test_qtmain)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock vorlen_test_support)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      TIMEOUT ${T_TIMEOUT}
      # gtest_discover_tests keeps only the first entry of a list-valued property; the
      # other test settings are applied by the test mains and compiled into the support
      # library (see tests/CMakeLists.txt).
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
