# The five device operations of the core against an in-process device model: no device
# library, no processes, no waits.
add_library(vorlen_operations_testkit STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ModelChannel.cpp ${CMAKE_CURRENT_LIST_DIR}/ModelChannel.h
  ${CMAKE_CURRENT_LIST_DIR}/PendingRecovery.cpp ${CMAKE_CURRENT_LIST_DIR}/PendingRecovery.h
  ${CMAKE_CURRENT_LIST_DIR}/OperationProbe.cpp ${CMAKE_CURRENT_LIST_DIR}/OperationProbe.h)
target_include_directories(vorlen_operations_testkit PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(vorlen_operations_testkit PUBLIC vorlen_authserver vorlen_emulator)

vorlen_add_test(test_Operations
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_Operations.cpp
  LIBS vorlen_operations_testkit vorlen_server_testkit)

vorlen_add_test(test_OperationRecovery
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_OperationRecovery.cpp
  LIBS vorlen_operations_testkit vorlen_server_testkit)

# The crash probe and the test that kills it.
add_executable(operation_probe ${CMAKE_CURRENT_LIST_DIR}/operation_probe.cpp)
target_link_libraries(operation_probe PRIVATE vorlen_operations_testkit)
vorlen_add_test(test_OperationKills
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_OperationKills.cpp
  LIBS vorlen_operations_testkit vorlen_server_testkit)
target_compile_definitions(test_OperationKills PRIVATE VORLEN_OPERATION_PROBE="$<TARGET_FILE:operation_probe>")
add_dependencies(test_OperationKills operation_probe)
