# Protocol runs of the engine against the emulated device, in memory.
if(TARGET vorlen-bench)
  target_sources(vorlen-bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/EngineBench.cpp)
  target_link_libraries(vorlen-bench PRIVATE vorlen_emulator)
endif()
