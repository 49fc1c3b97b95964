# Function list, completion prefix search, list drawing and the search dialogs.
if(TARGET kestrin_editing)
  add_executable(test_function_defs ${CMAKE_CURRENT_LIST_DIR}/FunctionDefsTest.cpp)
  target_link_libraries(test_function_defs kestrin_editing GTest::gtest_main)
  target_compile_definitions(test_function_defs PRIVATE
    KESTRIN_SOURCE_FUNCLIST="${CMAKE_SOURCE_DIR}/data/funclist.txt"
    KESTRIN_BIN_DIR="${KESTRIN_OUTPUT_DIR}")
  if(TARGET kestrin_data)
    add_dependencies(test_function_defs kestrin_data)
  endif()
  gtest_discover_tests(test_function_defs)

  add_executable(test_search_dialogs
    ${CMAKE_CURRENT_LIST_DIR}/SearchDialogsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FunctionListDelegateTest.cpp)
  target_link_libraries(test_search_dialogs kestrin_editing kestrin_gui_test_main)
  gtest_discover_tests(test_search_dialogs PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endif()
