# The vorlenctl program run as a process against emulated devices.
vorlen_add_test(test_Vorlenctl
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_Vorlenctl.cpp
  LIBS vorlen_agent_testkit
  QT_APP TIMEOUT 300)
add_dependencies(test_Vorlenctl vorlenctl vorlen-device-sim)
