# The command lines of the shipped programs: --help, --version and bad options, answered
# without a display and without the data folder.
vorlen_add_test(test_ProgramOptions
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_ProgramOptions.cpp
  LIBS vorlen_console
  TIMEOUT 60)
add_dependencies(test_ProgramOptions vorlen-agent vorlen-hashlist vorlen-device-sim)
if(TARGET vorlen-demo-prepare)
  add_dependencies(test_ProgramOptions vorlen-demo-prepare vorlen-demo-screenshot)
endif()
