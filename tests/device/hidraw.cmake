# The hidraw backend on mocked kernel devices (umockdev): enumeration, hot-plug, report
# exchange, and emulated devices reached over hidraw through a bridge. The tests run under
# umockdev-wrapper (the emulator of their targets) and skip when they are not wrapped.
pkg_check_modules(UMOCKDEV IMPORTED_TARGET umockdev-1.0)
if(NOT UMOCKDEV_FOUND)
  message(WARNING "umockdev-1.0 not found (scripts/install-deps.sh installs it): the hidraw tests are not built")
  return()
endif()

set(_hidraw ${CMAKE_CURRENT_LIST_DIR}/hidraw)
add_library(vorlen_hidraw_testkit STATIC
  ${_hidraw}/HidrawNode.cpp ${_hidraw}/HidrawNode.h
  ${_hidraw}/MockHidrawBed.cpp ${_hidraw}/MockHidrawBed.h
  ${_hidraw}/SimHidrawBridge.cpp ${_hidraw}/SimHidrawBridge.h
  ${_hidraw}/UdevRuleSet.cpp ${_hidraw}/UdevRuleSet.h)
target_include_directories(vorlen_hidraw_testkit PUBLIC ${_hidraw})
target_link_libraries(vorlen_hidraw_testkit PUBLIC PkgConfig::UMOCKDEV PkgConfig::UDEV Threads::Threads)
target_compile_definitions(vorlen_hidraw_testkit PUBLIC
  VORLEN_UDEV_RULES_DIR="${CMAKE_SOURCE_DIR}/packaging/udev")

# Targets created while this is set take the wrapper as their emulator: test discovery and
# every test run go through it.
set(CMAKE_CROSSCOMPILING_EMULATOR ${_hidraw}/run-wrapped.sh)

vorlen_add_test(device_hidraw
  SOURCES ${_hidraw}/test_HidrawBackend.cpp ${_hidraw}/test_UdevRule.cpp
  LIBS vorlen_device vorlen_hidraw_testkit Qt6::Test
  QT_APP TIMEOUT 120)

vorlen_add_test(device_hidraw_sim
  SOURCES ${_hidraw}/test_HidrawSimDevices.cpp
  LIBS vorlen_device vorlen_hidraw_testkit vorlen_device_testkit Qt6::Test
  QT_APP TIMEOUT 180)
add_dependencies(device_hidraw_sim vorlen-device-sim)

unset(CMAKE_CROSSCOMPILING_EMULATOR)

# The operations through the core over hidraw (its own binary: it needs the server manager
# and the agent's access worker).
set(CMAKE_CROSSCOMPILING_EMULATOR ${_hidraw}/run-wrapped.sh)
vorlen_add_test(device_hidraw_operations
  SOURCES ${_hidraw}/test_HidrawOperations.cpp
  LIBS vorlen_console vorlen_authserver_testkit vorlen_hidraw_testkit
  QT_APP TIMEOUT 300)
add_dependencies(device_hidraw_operations vorlen-device-sim)
unset(CMAKE_CROSSCOMPILING_EMULATOR)
