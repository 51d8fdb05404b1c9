# The libraries the core links: pugixml (every XML) and libmodbus (the live
# test). Installed packages, or source trees compiled in for cross builds.
# Shared by the main build and the fuzz build.
if(QUORVEL_PUGIXML_SOURCE)
  add_library(pugixml STATIC ${QUORVEL_PUGIXML_SOURCE}/src/pugixml.cpp)
  target_include_directories(pugixml SYSTEM PUBLIC ${QUORVEL_PUGIXML_SOURCE}/src)
  add_library(pugixml::pugixml ALIAS pugixml)
else()
  find_package(pugixml REQUIRED)
endif()
if(QUORVEL_MODBUS_SOURCE)
  include(${CMAKE_CURRENT_LIST_DIR}/libmodbus_from_source.cmake)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(MODBUS REQUIRED IMPORTED_TARGET libmodbus)
endif()
