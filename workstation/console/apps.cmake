# vorlen-agent: the workstation agent (tray application).
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/app/main.cpp)
  add_executable(vorlen-agent app/main.cpp)
  target_link_libraries(vorlen-agent PRIVATE vorlen_console)
  add_dependencies(vorlen-agent vorlen_qml)
endif()
