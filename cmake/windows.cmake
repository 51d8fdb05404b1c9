# The Windows build lies in build/windows (scripts/build.sh makes it with MinGW-w64 and
# the static Qt of scripts/build-qt-mingw.sh, or without Qt where that cannot be had);
# its tests, labelled `windows` and `windows-gui`, join this tree's ctest run. Without
# it, one test says why it is missing.
set(windows_tree ${CMAKE_BINARY_DIR}/windows)
file(WRITE ${CMAKE_BINARY_DIR}/windows_tests.cmake
  "if(EXISTS \"${windows_tree}/CTestTestfile.cmake\")\n  subdirs(\"${windows_tree}\")\nendif()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/windows_tests.cmake)
if(QUORVEL_BUILD_TESTS)
  add_test(NAME windows.build
           COMMAND sh -c "test -f '${windows_tree}/CTestTestfile.cmake' || { echo 'SKIPPED: no Windows build in ${windows_tree} (MinGW-w64 or the pugixml source is missing; see scripts/setup.sh)'; exit 77; }; if test -f '${windows_tree}/.qt-failed'; then cat '${windows_tree}/.qt-failed'; exit 1; fi")
  set_tests_properties(windows.build PROPERTIES LABELS windows SKIP_RETURN_CODE 77)
endif()
