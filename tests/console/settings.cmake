# The settings and start-up pieces are built straight from their sources, so these tests
# need only the layers below the console.
set(_console ${CMAKE_SOURCE_DIR}/workstation/console)

vorlen_add_test(test_settings
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_SettingsControl.cpp
    ${_console}/SettingsControlBase.cpp
    ${_console}/SettingsControl.cpp
  LIBS vorlen_protection vorlen_platform Qt6::Core)
target_include_directories(test_settings PRIVATE ${_console})

vorlen_add_test(test_startup
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_Startup.cpp
    ${_console}/Startup.cpp
    ${_console}/QtTranslations.cpp
  LIBS vorlen_platform vorlen_util Qt6::Widgets
  QT_APP)
target_include_directories(test_startup PRIVATE ${_console})
