# Device exchanges with an emulated device.
if(TARGET vorlen-bench)
  target_sources(vorlen-bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/DeviceBench.cpp)
  target_link_libraries(vorlen-bench PRIVATE vorlen_device)
  add_dependencies(vorlen-bench vorlen-device-sim)
endif()
