# The tool windows, docking, the desktop file, splash and browser.
if(TARGET kestrin_windows AND TARGET kestrin_gui_test_main)
  add_executable(test_toolwindows
    ${CMAKE_CURRENT_LIST_DIR}/DockingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ToolWindowsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DesktopFileTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OutputWndTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OutputReferencesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ValueEditingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FindResultsWndTest.cpp)
  target_link_libraries(test_toolwindows kestrin_windows kestrin_gui_test_main)
  gtest_discover_tests(test_toolwindows PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endif()
