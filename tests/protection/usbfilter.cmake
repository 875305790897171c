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

# The helper on a mocked sysfs tree and the agent's switch through a fake pkexec; run under
# umockdev-wrapper, skipped without it.
pkg_check_modules(UMOCKDEV IMPORTED_TARGET umockdev-1.0)
if(UMOCKDEV_FOUND AND TARGET vorlen_hidraw_testkit)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/device/hidraw/run-wrapped.sh)
  vorlen_add_test(test_usbfilter_helper
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_UsbFilterHelper.cpp
    LIBS vorlen_protection vorlen_hidraw_testkit Qt6::Core)
  unset(CMAKE_CROSSCOMPILING_EMULATOR)
  target_compile_definitions(test_usbfilter_helper PRIVATE
    VORLEN_USB_FILTER_HELPER="${VORLEN_USB_FILTER_HELPER}"
    VORLEN_USB_FILTER_HELPER_BUILT="$<TARGET_FILE:vorlen-usb-filter>"
    VORLEN_USB_FILTER_RULE_BUILT="${CMAKE_BINARY_DIR}/packaging/${VORLEN_USB_FILTER_RULE_NAME}")
  add_dependencies(test_usbfilter_helper vorlen-usb-filter)
endif()

# The polkit policy validates against polkit's DTD and names the helper.
find_program(XMLLINT xmllint)
if(XMLLINT AND EXISTS /usr/share/polkit-1/policyconfig-1.dtd)
  add_test(NAME usbfilter_policy_valid
    COMMAND ${XMLLINT} --noout --dtdvalid /usr/share/polkit-1/policyconfig-1.dtd
            ${CMAKE_BINARY_DIR}/packaging/ru.halvadorn.vorlen.usb-filter.policy)
  add_test(NAME usbfilter_policy_names_helper
    COMMAND ${XMLLINT} --xpath
            "string(//action[@id='ru.halvadorn.vorlen.usb-filter']/annotate[@key='org.freedesktop.policykit.exec.path'])"
            ${CMAKE_BINARY_DIR}/packaging/ru.halvadorn.vorlen.usb-filter.policy)
  set_tests_properties(usbfilter_policy_names_helper PROPERTIES
    PASS_REGULAR_EXPRESSION "^${VORLEN_USB_FILTER_HELPER}\n?$")
endif()
