# The five device operations of the core against an in-process device model: no device
# library, no processes, no waits.
add_library(vorlen_operations_testkit STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ModelChannel.cpp ${CMAKE_CURRENT_LIST_DIR}/ModelChannel.h)
target_include_directories(vorlen_operations_testkit PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(vorlen_operations_testkit PUBLIC vorlen_authserver vorlen_emulator)

vorlen_add_test(test_Operations
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_Operations.cpp
  LIBS vorlen_operations_testkit vorlen_server_testkit)

vorlen_add_test(test_OperationRecovery
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_OperationRecovery.cpp
  LIBS vorlen_operations_testkit vorlen_server_testkit)
