cmake_minimum_required(VERSION 3.25)
# Compiles one-line files in a library's include context: an include of a
# folder below it must compile, one of a folder above it must not.
#   cmake -DCXX=... -DINCLUDES=<folder with <lib>.includes> -DWORK=<scratch> -P include_direction.cmake
# Each case: library | header | expected (compiles / refused).
set(cases
  "quorvel_update|image/image_compiler.h|compiles"
  "quorvel_update|app/projects.h|refused"
  "quorvel_tables|params/pargen_document.h|compiles"
  "quorvel_tables|live/live_poller.h|refused"
  "quorvel_tables|map/data_map.h|refused"
  "quorvel_common|i18n/string_table.h|refused")

file(MAKE_DIRECTORY ${WORK})
set(failures 0)
foreach(c ${cases})
  string(REPLACE "|" ";" c "${c}")
  list(GET c 0 lib)
  list(GET c 1 header)
  list(GET c 2 expected)
  file(STRINGS ${INCLUDES}/${lib}.includes dirs)
  set(flags)
  foreach(d ${dirs})
    list(APPEND flags -I${d})
  endforeach()
  string(MAKE_C_IDENTIFIER "${lib}_${header}" name)
  file(WRITE ${WORK}/${name}.cpp "#include \"${header}\"\n")
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only ${flags} ${WORK}/${name}.cpp
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expected STREQUAL "compiles" AND NOT rc EQUAL 0)
    message(SEND_ERROR "${lib} cannot include ${header}, which lies below it:\n${out}")
    math(EXPR failures "${failures} + 1")
  elseif(expected STREQUAL "refused")
    if(rc EQUAL 0)
      message(SEND_ERROR "${lib} includes ${header} against the direction, and it compiles")
      math(EXPR failures "${failures} + 1")
    elseif(NOT out MATCHES "${header}: No such file")
      message(SEND_ERROR "${lib} including ${header} failed, but not for want of the header:\n${out}")
      math(EXPR failures "${failures} + 1")
    else()
      message(STATUS "${lib} including ${header} refused, as it should be:\n${out}")
    endif()
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures} include case(s) wrong")
endif()
