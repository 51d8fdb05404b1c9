# Writes the uninstaller's list of exactly the files the installer lays down, so it
# never removes what the user added to the program folder: cmake -DFOLDER=dir -DOUT=file -P
file(GLOB_RECURSE files RELATIVE ${FOLDER} ${FOLDER}/*)
file(GLOB_RECURSE dirs LIST_DIRECTORIES true RELATIVE ${FOLDER} ${FOLDER}/*)
set(text "")
foreach(f ${files})
  string(REPLACE "/" "\\" f "${f}")
  string(APPEND text "Delete \"$INSTDIR\\${f}\"\n")
endforeach()
list(REMOVE_ITEM dirs ${files})
list(SORT dirs ORDER DESCENDING)  # inner folders first
foreach(d ${dirs})
  string(REPLACE "/" "\\" d "${d}")
  string(APPEND text "RMDir \"$INSTDIR\\${d}\"\n")
endforeach()
file(WRITE ${OUT} "${text}")
