vorlen_add_test(test_platform
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_RegistryTree.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_SingleInstanceLock.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_FolderAccess.cpp
  LIBS vorlen_platform)
