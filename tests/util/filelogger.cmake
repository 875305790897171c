vorlen_add_test(test_filelogger
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_FileLogger.cpp
  LIBS vorlen_util
  TIMEOUT 300)
