# The Windows build of the parts without Qt lies in build/windows (scripts/build.sh
# makes it with cmake/mingw-w64-x86_64.cmake); its tests, labelled `windows`, join
# this tree's ctest run. Without it, one test says why it is missing.
set(windows_tree ${CMAKE_BINARY_DIR}/windows)
file(WRITE ${CMAKE_BINARY_DIR}/windows_tests.cmake
  "if(EXISTS \"${windows_tree}/CTestTestfile.cmake\")\n  subdirs(\"${windows_tree}\")\nendif()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/windows_tests.cmake)
if(QUORVEL_BUILD_TESTS)
  add_test(NAME windows.build
           COMMAND sh -c "test -f '${windows_tree}/CTestTestfile.cmake' || { echo 'SKIPPED: no Windows build in ${windows_tree} (MinGW-w64 or the pugixml source is missing; see scripts/setup.sh)'; exit 77; }")
  set_tests_properties(windows.build PROPERTIES LABELS windows SKIP_RETURN_CODE 77)
endif()
