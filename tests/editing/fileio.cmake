# Whole-file reads and writes: identities, changes on disk, links.
if(TARGET kestrin_editing)
  add_executable(test_fileio ${CMAKE_CURRENT_LIST_DIR}/FileIOTest.cpp)
  target_link_libraries(test_fileio kestrin_editing GTest::gtest_main)
  gtest_discover_tests(test_fileio)
endif()
