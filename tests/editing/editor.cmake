# The editor control, its parsers, key map, profile and text helpers.
if(TARGET kestrin_editing AND TARGET kestrin_gui_test_main)
  add_executable(test_editor
    ${CMAKE_CURRENT_LIST_DIR}/EditorTestSupport.h
    ${CMAKE_CURRENT_LIST_DIR}/LexerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LongLinesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KeyMapTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SyntaxMemoTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EditorSettingsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EditorFnsTest.cpp)
  set_target_properties(test_editor PROPERTIES AUTOMOC ON)
  target_link_libraries(test_editor kestrin_editing kestrin_gui_test_main)
  gtest_discover_tests(test_editor PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endif()
