# The log shares the files it creates with the data folder's group.
if(TARGET vorlen_util AND TARGET vorlen_platform)
  get_target_property(_type vorlen_util TYPE)
  if(_type STREQUAL "STATIC_LIBRARY")
    target_link_libraries(vorlen_util PUBLIC vorlen_platform)
  endif()
endif()
