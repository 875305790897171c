# The dialog library: every dialog driven through its QML root under offscreen Qt.
vorlen_add_test(gui2_dialogs_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DialogTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_BaseDialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_MsgBox.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_WaitDialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_VorlenAgentDialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_CodeDialogs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_PrintDialogs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_AboutRegAgentDialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_DialogFiles.cpp
  LIBS vorlen_gui2 Qt6::Test
  QT_APP)
target_include_directories(gui2_dialogs_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
# The source tree's QML files, for runs where the test environment does not name it.
target_compile_definitions(gui2_dialogs_test PRIVATE VORLEN_DIALOG_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
# Where dialogs open under a real window manager (Xvfb and openbox; skipped without them).
vorlen_add_test(gui2_placement_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DialogTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_DialogPlacement.cpp
  LIBS vorlen_gui2 Qt6::Test
  TIMEOUT 60)
target_include_directories(gui2_placement_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(gui2_placement_test PRIVATE VORLEN_DIALOG_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
