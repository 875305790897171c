# Entry checks and conversions shared by the registration, cancellation, unlock and PIN
# change commands; the computer's server identity.
vorlen_add_test(test_CommandInput
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_CommandInput.cpp ${CMAKE_CURRENT_LIST_DIR}/test_ServerIdentity.cpp
  LIBS vorlen_console
  TIMEOUT 60)
