# Registration, cancellation, PIN change and unlock from the device manager, end to end
# against emulated devices, printouts to PDF.
vorlen_add_test(test_Commands
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_Commands.cpp
  LIBS vorlen_agent_testkit Qt6::Test Qt6::PrintSupport
  QT_APP TIMEOUT 600)
add_dependencies(test_Commands vorlen_qml vorlen-device-sim)
