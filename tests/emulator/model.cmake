# The emulated device: service requests, malformed frames, persistent state.
vorlen_add_test(test_DeviceModel
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_DeviceModel.cpp
  LIBS vorlen_emulator vorlen_authserver)
