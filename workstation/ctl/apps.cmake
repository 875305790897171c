# vorlenctl: every device operation from the command line, beside the agent.
add_executable(vorlenctl app/vorlenctl.cpp)
target_link_libraries(vorlenctl PRIVATE vorlen_ctl)
