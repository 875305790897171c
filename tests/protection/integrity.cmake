# Integrity control: the check of the listed files, its worker, the user flow and the
# reference list tool.
vorlen_add_test(test_integrity
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_IntegrityChecker.cpp ${CMAKE_CURRENT_LIST_DIR}/test_IntegrityControl.cpp
  LIBS vorlen_protection Qt6::Test
  QT_APP)
add_dependencies(test_integrity vorlen-hashlist)
