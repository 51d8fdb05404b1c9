# Windows build with Qt: the portable program folder build/windows/Quorvel (the programs,
# stripped, with LANGUAGE/, MASTER/ and the licences of what is linked in) and, where
# makensis is installed, the installer quorvel-<version>-win64-setup.exe beside it.
set(portable ${CMAKE_BINARY_DIR}/Quorvel)
set(portable_stamp ${CMAKE_BINARY_DIR}/Quorvel.stamp)
set(programs quorvel quorvel-cli Ethernet_Update quorvel-gateway-sim quorvel-lint-fit)
set(bin_dir ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
# Statically linked LGPL code (Qt, libmodbus): its licence texts travel with the programs.
set(licence_files)
foreach(f ${QT6_INSTALL_PREFIX}/licenses/LGPL-3.0-only.txt ${QT6_INSTALL_PREFIX}/licenses/GPL-3.0-only.txt
          ${QT6_INSTALL_PREFIX}/licenses/Qt-GPL-exception-1.0.txt ${QT6_INSTALL_PREFIX}/licenses/copyright.txt ${QUORVEL_MODBUS_SOURCE}/COPYING.LESSER
          ${QUORVEL_PUGIXML_SOURCE}/LICENSE.md /usr/share/doc/mingw-w64-common/copyright)
  if(EXISTS ${f})
    list(APPEND licence_files ${f})
  endif()
endforeach()
# A list cannot cross a COMMAND line whole: the script splits it again at '|'.
string(REPLACE ";" "|" licence_files_joined "${licence_files}")
find_program(QUORVEL_STRIP NAMES x86_64-w64-mingw32-strip strip)
set(copy_programs)
foreach(p ${programs})
  list(APPEND copy_programs COMMAND ${QUORVEL_STRIP} -o ${portable}/$<TARGET_FILE_NAME:${p}> $<TARGET_FILE:${p}>)
endforeach()
add_custom_command(OUTPUT ${portable_stamp}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${portable}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${portable}/licenses
  ${copy_programs}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${bin_dir}/LANGUAGE ${portable}/LANGUAGE
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${bin_dir}/MASTER ${portable}/MASTER
  COMMAND ${CMAKE_COMMAND} -DOUT=${portable}/licenses "-DFILES=${licence_files_joined}"
          -P ${PROJECT_SOURCE_DIR}/packaging/windows/licences.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${portable_stamp}
  DEPENDS ${programs} quorvel_flags english_language_file quorvel_sample_firmware
          ${PROJECT_SOURCE_DIR}/packaging/windows/licences.cmake
  COMMENT "Laying out the program folder build/windows/Quorvel" VERBATIM)
add_custom_target(quorvel_portable ALL DEPENDS ${portable_stamp})

find_program(QUORVEL_MAKENSIS makensis)
set(setup ${CMAKE_BINARY_DIR}/quorvel-${PROJECT_VERSION}-win64-setup.exe)
if(QUORVEL_MAKENSIS)
  add_custom_command(OUTPUT ${setup}
    COMMAND ${CMAKE_COMMAND} -DFOLDER=${portable} -DOUT=${CMAKE_BINARY_DIR}/uninstall-files.nsh
            -P ${PROJECT_SOURCE_DIR}/packaging/windows/uninstall_list.cmake
    COMMAND ${QUORVEL_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DFOLDER=${portable}
            -DINSTALLED_MARK=${PROJECT_SOURCE_DIR}/resources/desktop/quorvel.installed
            -DUNINSTALL_LIST=${CMAKE_BINARY_DIR}/uninstall-files.nsh -DOUT=${setup}
            ${PROJECT_SOURCE_DIR}/packaging/windows/quorvel.nsi
    DEPENDS ${portable_stamp} ${PROJECT_SOURCE_DIR}/packaging/windows/quorvel.nsi
            ${PROJECT_SOURCE_DIR}/packaging/windows/uninstall_list.cmake
    COMMENT "Writing quorvel-${PROJECT_VERSION}-win64-setup.exe" VERBATIM)
  add_custom_target(quorvel_installer ALL DEPENDS ${setup})
else()
  message(STATUS "makensis not found: no Windows installer (install nsis)")
endif()
set(QUORVEL_SETUP ${setup})
