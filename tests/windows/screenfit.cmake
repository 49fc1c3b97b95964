# Stored sizes brought to the screens.
if(TARGET kestrin_windows AND TARGET kestrin_gui_test_main)
  add_executable(test_screenfit ${CMAKE_CURRENT_LIST_DIR}/ScreenFitTest.cpp)
  target_link_libraries(test_screenfit kestrin_windows kestrin_gui_test_main)
  gtest_discover_tests(test_screenfit PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endif()
