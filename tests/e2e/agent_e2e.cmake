# The agent end to end: the real MainWindow and the vorlen-agent program against emulated
# devices, dialogs answered through their QML roots.
add_library(vorlen_agent_testkit STATIC ${CMAKE_CURRENT_LIST_DIR}/AgentTestKit.cpp ${CMAKE_CURRENT_LIST_DIR}/AgentTestKit.h)
target_include_directories(vorlen_agent_testkit PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(vorlen_agent_testkit PUBLIC vorlen_console vorlen_authserver_testkit vorlen_test_support
  GTest::gtest Qt6::Widgets)

vorlen_add_test(test_AgentStartup
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_AgentStartup.cpp
  LIBS vorlen_agent_testkit Qt6::Test
  QT_APP TIMEOUT 120)
add_dependencies(test_AgentStartup vorlen_qml)

vorlen_add_test(test_AgentDevices
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_AgentDevices.cpp
  LIBS vorlen_agent_testkit Qt6::Test
  QT_APP TIMEOUT 300)
add_dependencies(test_AgentDevices vorlen_qml vorlen-device-sim)

vorlen_add_test(test_AgentProcess
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_AgentProcess.cpp
  LIBS vorlen_agent_testkit
  QT_APP TIMEOUT 180)
add_dependencies(test_AgentProcess vorlen_qml vorlen-agent)
