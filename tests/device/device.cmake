# Device access: transport, frames, requests and the device list against scripted devices.
find_package(Threads REQUIRED)
add_library(vorlen_device_testkit STATIC
  ${CMAKE_CURRENT_LIST_DIR}/FakeDevice.cpp ${CMAKE_CURRENT_LIST_DIR}/FakeDevice.h
  ${CMAKE_CURRENT_LIST_DIR}/DeviceTestFolder.h
  ${CMAKE_CURRENT_LIST_DIR}/SimProcess.cpp ${CMAKE_CURRENT_LIST_DIR}/SimProcess.h)
target_include_directories(vorlen_device_testkit PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(vorlen_device_testkit PUBLIC GTest::gtest Qt6::Core Threads::Threads vorlen_test_support)

vorlen_add_test(device_transport
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_VorlenDevice.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_DeviceMessage.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_DeviceRequests.cpp
  LIBS vorlen_device vorlen_device_testkit)

vorlen_add_test(device_list
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_VorlenDeviceList.cpp
  LIBS vorlen_device vorlen_device_testkit Qt6::Test
  QT_APP)

vorlen_add_test(device_notification
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_VorlenDeviceNotification.cpp
  LIBS vorlen_device vorlen_device_testkit Qt6::Test
  QT_APP)

vorlen_add_test(device_sim
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_SimDevices.cpp
  LIBS vorlen_device vorlen_device_testkit Qt6::Test
  QT_APP TIMEOUT 180)
add_dependencies(device_sim vorlen-device-sim)
