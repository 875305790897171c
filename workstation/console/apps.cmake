# vorlen-agent: the workstation agent (tray application).
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/app/main.cpp)
  add_executable(vorlen-agent app/main.cpp)
  target_link_libraries(vorlen-agent PRIVATE vorlen_console)
  add_dependencies(vorlen-agent vorlen_qml)
endif()

# Helpers of scripts/demo.sh: a prepared registration database and screen pictures.
if(VORLEN_BUILD_DEMO)
  add_executable(vorlen-demo-prepare app/demo_prepare.cpp)
  target_link_libraries(vorlen-demo-prepare PRIVATE vorlen_authserver vorlen_device vorlen_platform Qt6::Core)
  add_executable(vorlen-demo-screenshot app/demo_screenshot.cpp)
  target_link_libraries(vorlen-demo-screenshot PRIVATE vorlen_util Qt6::Gui)
endif()
