# Small pieces of the agent: PIN texts, session-end signals.
vorlen_add_test(test_AgentUnits
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_PinCodeText.cpp ${CMAKE_CURRENT_LIST_DIR}/test_UnixSignalWatcher.cpp
  LIBS vorlen_console Qt6::Test
  QT_APP TIMEOUT 60)
