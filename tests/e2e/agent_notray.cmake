# The agent without a notification area: the manager's menu button and desktop notifications
# to a stand-in service on a private session bus.
vorlen_add_test(test_AgentWithoutTray
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_AgentWithoutTray.cpp
  LIBS vorlen_agent_testkit vorlen_fake_notifications Qt6::Test
  QT_APP TIMEOUT 120)
add_dependencies(test_AgentWithoutTray vorlen_qml vorlen-device-sim)
