# Each folder under src/ is a library of its own: quorvel_<folder> without Qt and,
# where the folder has windows, quorvel_<folder>_ui. A library sees only its own
# folder and the folders of what it links, so an include against the direction
# does not compile. The folders point one way:
#   common < i18n < state < params, tables < image, map, live < update
#   < updater, simulator < app
# Shared by the main build and the fuzz build; QUORVEL_SRC names the src folder.

# quorvel_library(<target> FOLDER <folder> [SOURCES ...] [LINKS ...]): a static
# library of sources in src/<folder>; LINKS are public (headers include them).
function(quorvel_library target)
  cmake_parse_arguments(A "" "FOLDER" "SOURCES;LINKS" ${ARGN})
  add_library(${target} STATIC ${A_SOURCES})
  # The folder's include view: one link named like the folder, so
  # "<folder>/x.h" resolves and no other folder does.
  set(view ${CMAKE_BINARY_DIR}/folders/${A_FOLDER})
  if(NOT IS_SYMLINK ${view}/${A_FOLDER})
    file(MAKE_DIRECTORY ${view})
    file(CREATE_LINK ${QUORVEL_SRC}/${A_FOLDER} ${view}/${A_FOLDER} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${view})
  target_link_libraries(${target} PUBLIC ${A_LINKS})
  set_property(GLOBAL APPEND PROPERTY QUORVEL_LIBRARIES ${target})
endfunction()

set(QUORVEL_FOLDERS common i18n state params tables image map live update updater simulator app)

# Adds every folder (EXCLUDE_FROM_ALL passed on) and the two sums the tests,
# benchmarks and fuzzers link: `core` (every library without Qt) and `ui` (all).
macro(quorvel_add_folders)
  foreach(sub ${QUORVEL_FOLDERS})
    add_subdirectory(${QUORVEL_SRC}/${sub} ${CMAKE_BINARY_DIR}/src/${sub} ${ARGN})
  endforeach()
  add_library(core INTERFACE)
  add_library(ui INTERFACE)
  get_property(quorvel_libraries GLOBAL PROPERTY QUORVEL_LIBRARIES)
  foreach(lib ${quorvel_libraries})
    if(lib MATCHES "_ui$")
      target_link_libraries(ui INTERFACE ${lib})
    else()
      target_link_libraries(core INTERFACE ${lib})
    endif()
  endforeach()
  target_link_libraries(ui INTERFACE core Qt6::Widgets Qt6::Network)
endmacro()
