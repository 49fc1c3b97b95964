# Search patterns and the document's pattern search and replace.
if(TARGET kestrin_editing AND TARGET kestrin_gui_test_main)
  add_executable(test_search_pattern
    ${CMAKE_CURRENT_LIST_DIR}/SearchPatternTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DocumentSearchTest.cpp)
  target_link_libraries(test_search_pattern kestrin_editing kestrin_gui_test_main)
  gtest_discover_tests(test_search_pattern PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endif()
