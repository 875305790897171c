# GOST primitives: edge cases of our own, and differential checks against libgcrypt.
vorlen_add_test(test_GostPrimitives
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_GostPrimitives.cpp
  LIBS vorlen_authserver)
vorlen_add_test(test_GostReference
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_GostReference.cpp
  LIBS vorlen_authserver PkgConfig::GCRYPT)
# The file digest's cipher kernels (each one the CPU can run) and its multi-buffer form
# against the one-file digest and libgcrypt.
vorlen_add_test(test_GostKernels
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_GostKernels.cpp
  LIBS vorlen_gost PkgConfig::GCRYPT)
