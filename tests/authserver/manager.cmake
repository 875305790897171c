# The registration-database and server-record helpers shared by the operation, manager and
# worker tests (no device library), and the emulated device processes beside them.
add_library(vorlen_server_testkit STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AuthServerTestKit.cpp ${CMAKE_CURRENT_LIST_DIR}/AuthServerTestKit.h)
target_include_directories(vorlen_server_testkit PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(vorlen_server_testkit PUBLIC vorlen_authserver vorlen_test_support GTest::gtest Qt6::Core)

add_library(vorlen_authserver_testkit STATIC
  ${CMAKE_CURRENT_LIST_DIR}/SimDevices.cpp ${CMAKE_CURRENT_LIST_DIR}/SimDevices.h)
target_include_directories(vorlen_authserver_testkit PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(vorlen_authserver_testkit PUBLIC vorlen_server_testkit vorlen_device vorlen_device_testkit)

vorlen_add_test(test_AuthServerManager
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_AuthServerManager.cpp
  LIBS vorlen_authserver vorlen_authserver_testkit
  QT_APP TIMEOUT 240)
add_dependencies(test_AuthServerManager vorlen-device-sim)
