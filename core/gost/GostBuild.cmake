# The GOST round kernel orders its XORs for the shortest dependency chain between rounds
# (GostKernel.h); GCC's reassociation would re-chain them linearly, about 10% slower in
# the serial modes (CFB, MAC). Not a CPU-specific option: the code stays portable.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_source_files_properties(
    ${CMAKE_CURRENT_LIST_DIR}/GostCipher.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GostMac.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GostHash.cpp
    PROPERTIES COMPILE_OPTIONS -fno-tree-reassoc)
endif()
