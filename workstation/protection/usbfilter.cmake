# Where the agent finds the USB filter's privileged helper (the path its polkit action
# names) and the name of the udev rule that applies the filter to new devices.
# Cached so that the install rules (packaging/) and the tests use the same values.
set(VORLEN_USB_FILTER_HELPER "${CMAKE_INSTALL_FULL_LIBEXECDIR}/vorlen/vorlen-usb-filter" CACHE INTERNAL "")
set(VORLEN_USB_FILTER_RULE_NAME "71-vorlen-usb-filter.rules" CACHE INTERNAL "")
target_compile_definitions(vorlen_protection PRIVATE
  VORLEN_USB_FILTER_HELPER="${VORLEN_USB_FILTER_HELPER}"
  VORLEN_USB_FILTER_RULE_NAME="${VORLEN_USB_FILTER_RULE_NAME}")
