cmake_minimum_required(VERSION 3.25)
# Things read or named in one place only:
#  - a whole number is read from text by common/text.h, never by the standard
#    library's own converters (each accepts its own syntax: blanks, '+', throws);
#  - a string-table entry is used by its named constant, never by a bare number.
#   cmake -DSRC=<src folder> -P named_once.cmake
file(GLOB_RECURSE sources ${SRC}/*.cpp ${SRC}/*.h)
set(failures 0)
foreach(f ${sources})
  file(RELATIVE_PATH rel ${SRC} ${f})
  file(STRINGS ${f} lines)
  set(n 0)
  foreach(line IN LISTS lines)
    math(EXPR n "${n} + 1")
    if(NOT rel STREQUAL "common/text.cpp" AND
       line MATCHES "(^|[^A-Za-z_])(stoi|stol|stoll|stoul|stoull|strtol|strtoll|strtoul|strtoull|atoi|atol|atoll|from_chars)[ ]*\\(")
      message(SEND_ERROR "${rel}:${n}: a number read past common/text.h: ${line}")
      math(EXPR failures "${failures} + 1")
    endif()
    if(line MATCHES "([.>]str|(^|[^A-Za-z_])text)\\([0-9]+[),]")
      message(SEND_ERROR "${rel}:${n}: a string-table entry by bare number: ${line}")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures} place(s) read a number or name an entry past the one way")
endif()
