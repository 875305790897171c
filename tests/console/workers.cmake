# Protocol workers against emulated devices.
vorlen_add_test(test_WorkerThreads
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_WorkerThreads.cpp
  LIBS vorlen_console vorlen_authserver_testkit
  QT_APP TIMEOUT 300)
add_dependencies(test_WorkerThreads vorlen-device-sim)
