# The workspace object: projects, open files, untitled names, window bounds.
if(TARGET kestrin_windows AND TARGET kestrin_gui_test_main)
  add_executable(test_desktop ${CMAKE_CURRENT_LIST_DIR}/IDEDesktopTest.cpp)
  target_link_libraries(test_desktop kestrin_windows kestrin_gui_test_main)
  gtest_discover_tests(test_desktop PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endif()
