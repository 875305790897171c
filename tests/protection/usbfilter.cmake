# The USB filter menu switch over the settings object's registry operations (built from
# the settings sources, so only the layers below the console are needed).
set(_console ${CMAKE_SOURCE_DIR}/workstation/console)
vorlen_add_test(test_usbfilter
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_UsbFilterSwitch.cpp
    ${_console}/SettingsControlBase.cpp
    ${_console}/SettingsControl.cpp
  LIBS vorlen_protection vorlen_platform Qt6::Core)
target_include_directories(test_usbfilter PRIVATE ${_console})
