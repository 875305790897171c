# Server manager and protocol instance against emulated devices.
add_library(vorlen_authserver_testkit STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AuthServerTestKit.cpp ${CMAKE_CURRENT_LIST_DIR}/AuthServerTestKit.h)
target_include_directories(vorlen_authserver_testkit PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(vorlen_authserver_testkit PUBLIC vorlen_authserver vorlen_device vorlen_device_testkit
  vorlen_test_support GTest::gtest Qt6::Core)

vorlen_add_test(test_AuthServerManager
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_AuthServerManager.cpp
  LIBS vorlen_authserver vorlen_authserver_testkit
  QT_APP TIMEOUT 240)
add_dependencies(test_AuthServerManager vorlen-device-sim)
