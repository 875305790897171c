# vorlen-hashlist: prints the reference checksums of the integrity control for an installer.
add_executable(vorlen-hashlist ${CMAKE_CURRENT_LIST_DIR}/app/vorlen-hashlist.cpp)
target_link_libraries(vorlen-hashlist PRIVATE vorlen_protection)

# vorlen-usb-filter: the privileged helper of the USB storage filter (pkexec, udev).
add_executable(vorlen-usb-filter ${CMAKE_CURRENT_LIST_DIR}/app/vorlen-usb-filter.cpp)
target_link_libraries(vorlen-usb-filter PRIVATE vorlen_protection)
