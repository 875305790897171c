# vorlen-device-sim: options, reassembly, state file and process life.
vorlen_add_test(emulator_sim
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_SimServer.cpp
  LIBS vorlen_emulator vorlen_device vorlen_device_testkit
  QT_APP TIMEOUT 180)
add_dependencies(emulator_sim vorlen-device-sim)
