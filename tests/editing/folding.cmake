# Folding levels, the comment toggle's edits and the colour schemes: pure
# functions and the editor that shows them.
if(TARGET kestrin_editing AND TARGET kestrin_gui_test_main)
  add_executable(test_folding
    ${CMAKE_CURRENT_LIST_DIR}/FoldingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CommentToggleTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ColorSchemesTest.cpp)
  target_link_libraries(test_folding kestrin_editing kestrin_gui_test_main)
  gtest_discover_tests(test_folding PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endif()
