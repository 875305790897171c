# vorlen-gui-screens: renders every dialog with sample data to PNG files (headless).
if(VORLEN_BUILD_DEMO)
  # Qt's translations are loaded by the agent's own function, built in from its source.
  add_executable(vorlen-gui-screens ${CMAKE_CURRENT_SOURCE_DIR}/app/GuiScreens.cpp
    ${CMAKE_SOURCE_DIR}/workstation/console/QtTranslations.cpp)
  target_include_directories(vorlen-gui-screens PRIVATE ${CMAKE_SOURCE_DIR}/workstation/console)
  target_link_libraries(vorlen-gui-screens PRIVATE vorlen_gui2)
  add_dependencies(vorlen-gui-screens vorlen_qml)
endif()
