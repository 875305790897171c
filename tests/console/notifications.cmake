# Desktop notifications, sent to a stand-in service on a private session bus.
vorlen_add_test(test_DesktopNotifier
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_DesktopNotifier.cpp
    ${CMAKE_SOURCE_DIR}/workstation/console/DesktopNotifier.cpp
  LIBS Qt6::Widgets Qt6::DBus Qt6::Test
  QT_APP TIMEOUT 60)
target_include_directories(test_DesktopNotifier PRIVATE ${CMAKE_SOURCE_DIR}/workstation/console)
set_target_properties(test_DesktopNotifier PROPERTIES AUTOMOC ON)
