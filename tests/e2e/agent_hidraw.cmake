# The vorlen-agent program with a device on a mocked hidraw node (umockdev), its dialogs
# answered on a virtual X display. Runs under umockdev-wrapper; skips when not wrapped.
if(TARGET vorlen_hidraw_testkit)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/device/hidraw/run-wrapped.sh)
  vorlen_add_test(test_AgentHidraw
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_AgentHidraw.cpp
    LIBS vorlen_agent_testkit vorlen_hidraw_testkit
    QT_APP TIMEOUT 240)
  add_dependencies(test_AgentHidraw vorlen_qml vorlen-agent vorlen-device-sim)
  unset(CMAKE_CROSSCOMPILING_EMULATOR)
endif()
