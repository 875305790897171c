# The generated VorlenBuildInfo.h (cmake/VorlenBuildInfo.cmake) for every user of the library.
get_target_property(_platform_type vorlen_platform TYPE)
if(_platform_type STREQUAL "INTERFACE_LIBRARY")
  target_include_directories(vorlen_platform INTERFACE ${CMAKE_BINARY_DIR}/generated)
else()
  target_include_directories(vorlen_platform PUBLIC ${CMAKE_BINARY_DIR}/generated)
endif()
