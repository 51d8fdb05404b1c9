# Copies the licence texts of what the Windows programs link in: cmake -DOUT=dir "-DFILES=a|b" -P
string(REPLACE "|" ";" files "${FILES}")
foreach(f ${files})
  get_filename_component(parent ${f} DIRECTORY)
  get_filename_component(owner ${parent} NAME)
  get_filename_component(name ${f} NAME)
  if(owner STREQUAL "licenses")  # Qt's own folder
    set(owner Qt)
  endif()
  string(REGEX REPLACE "-[0-9.]+$" "" owner "${owner}")
  if(NOT name MATCHES "\\.txt$")
    string(APPEND name ".txt")  # readable by a double click on Windows
  endif()
  file(COPY_FILE ${f} ${OUT}/${owner}-${name})
endforeach()
file(WRITE ${OUT}/README.txt
"Quorvel's Windows programs are linked statically with Qt 6 (LGPL-3.0), libmodbus
(LGPL-2.1), pugixml (MIT) and the MinGW-w64 runtime. You may relink them with a
modified version of these libraries: the complete source of Quorvel, with
scripts/build-qt-mingw.sh (which builds this very Qt from Debian's qt6-base source)
and scripts/build.sh, is the corresponding source; README.md, section Windows,
says how. The licence texts are in this folder.
")
