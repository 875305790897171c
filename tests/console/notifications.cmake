# Desktop notifications, sent to a stand-in service on a private session bus.
add_library(vorlen_fake_notifications STATIC
  ${CMAKE_CURRENT_LIST_DIR}/FakeNotificationService.cpp ${CMAKE_CURRENT_LIST_DIR}/FakeNotificationService.h)
target_include_directories(vorlen_fake_notifications PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(vorlen_fake_notifications PUBLIC Qt6::DBus)
set_target_properties(vorlen_fake_notifications PROPERTIES AUTOMOC ON)

vorlen_add_test(test_DesktopNotifier
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_DesktopNotifier.cpp
    ${CMAKE_SOURCE_DIR}/workstation/console/DesktopNotifier.cpp
  LIBS vorlen_fake_notifications Qt6::Widgets Qt6::DBus Qt6::Test
  QT_APP TIMEOUT 60)
target_include_directories(test_DesktopNotifier PRIVATE ${CMAKE_SOURCE_DIR}/workstation/console)
