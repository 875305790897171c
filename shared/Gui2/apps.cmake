# vorlen-gui-screens: renders every dialog with sample data to PNG files (headless).
if(VORLEN_BUILD_DEMO)
  add_executable(vorlen-gui-screens ${CMAKE_CURRENT_SOURCE_DIR}/app/GuiScreens.cpp)
  target_link_libraries(vorlen-gui-screens PRIVATE vorlen_gui2)
  add_dependencies(vorlen-gui-screens vorlen_qml)
endif()
