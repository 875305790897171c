# vorlen-hashlist: prints the reference checksums of the integrity control for an installer.
add_executable(vorlen-hashlist ${CMAKE_CURRENT_LIST_DIR}/app/vorlen-hashlist.cpp)
target_link_libraries(vorlen-hashlist PRIVATE vorlen_protection)
