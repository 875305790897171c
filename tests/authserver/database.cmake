vorlen_add_test(test_SMDBManager
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_SMDBManager.cpp
  LIBS vorlen_authserver Qt6::Sql)
