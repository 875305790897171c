# vorlen-device-sim: one emulated device on the socket backend.
add_executable(vorlen-device-sim ${CMAKE_CURRENT_SOURCE_DIR}/app/vorlen-device-sim.cpp)
target_link_libraries(vorlen-device-sim PRIVATE vorlen_emulator vorlen_device)
