# Protocol engine: runs of the five protocols against the emulated device, and failures.
vorlen_add_test(test_ProtocolRuns
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_ProtocolRuns.cpp
  LIBS vorlen_emulator vorlen_authserver Qt6::Sql)
vorlen_add_test(test_ProtocolFailures
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_ProtocolFailures.cpp
  LIBS vorlen_emulator vorlen_authserver)
vorlen_add_test(test_ProtocolWire
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_ProtocolWire.cpp
  LIBS vorlen_emulator vorlen_authserver)
vorlen_add_test(test_SoftRandom
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_SoftRandom.cpp
  LIBS vorlen_authserver)
