# The program's images: ":/mainicon/titleIcon" (tray, windows) and ":/mainicon/exitIcon"
# (the exit entry of the tray menu). Drawn by resources/make_icons.py.
if(TARGET vorlen_console)
  get_target_property(_console_type vorlen_console TYPE)
  if(_console_type STREQUAL "STATIC_LIBRARY")
    set_source_files_properties(resources/titleIcon.png PROPERTIES QT_RESOURCE_ALIAS titleIcon)
    set_source_files_properties(resources/exitIcon.png PROPERTIES QT_RESOURCE_ALIAS exitIcon)
    qt_add_resources(vorlen_console "mainicon"
      PREFIX "/mainicon"
      FILES resources/titleIcon.png resources/exitIcon.png)
  endif()
endif()
