# Event log viewer: parsing, model, sort and filter, loaders, and the viewer as log sink.
vorlen_add_test(test_LogViewModel SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_LogViewModel.cpp LIBS vorlen_gui2 QT_APP)
vorlen_add_test(test_LogViewDialog SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_LogViewDialog.cpp LIBS vorlen_gui2 Qt6::Test QT_APP TIMEOUT 300)
add_dependencies(test_LogViewDialog vorlen_qml)
