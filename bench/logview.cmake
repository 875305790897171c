# Event log viewer: loading a full 10 MiB program log into the viewer.
if(TARGET vorlen-bench)
  target_sources(vorlen-bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/LogViewBench.cpp)
  target_link_libraries(vorlen-bench PRIVATE vorlen_gui2)
  add_dependencies(vorlen-bench vorlen_qml)
endif()
