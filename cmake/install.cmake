# Installation: one program folder under the prefix (the programs, LANGUAGE/ and
# MASTER/ side by side, as in the build folder), bin/ links into it, a menu entry,
# an icon, the quorvel-cli man page, and a Debian package through CPack.
include(GNUInstallDirs)
set(QUORVEL_INSTALL_DIR "lib/quorvel" CACHE STRING "Program folder, relative to the prefix")

set(bin_dir ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
install(TARGETS quorvel quorvel-cli RUNTIME DESTINATION ${QUORVEL_INSTALL_DIR})
# The updater and the gateway simulator join the program folder once they are built.
foreach(extra Ethernet_Update quorvel-gateway-sim)
  if(TARGET ${extra})
    install(TARGETS ${extra} RUNTIME DESTINATION ${QUORVEL_INSTALL_DIR})
  endif()
endforeach()

# The languages and flags the build lays beside the programs (English.lng is written
# by quorvel-cli at build time, the others come from resources/).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/LANGUAGE/ DESTINATION ${QUORVEL_INSTALL_DIR}/LANGUAGE
        FILES_MATCHING PATTERN "*.lng" PATTERN "*.bmp")
install(FILES ${bin_dir}/LANGUAGE/English.lng DESTINATION ${QUORVEL_INSTALL_DIR}/LANGUAGE)
install(DIRECTORY ${bin_dir}/LANGUAGE/ DESTINATION ${QUORVEL_INSTALL_DIR}/LANGUAGE FILES_MATCHING PATTERN "*.qm")
install(DIRECTORY DESTINATION ${QUORVEL_INSTALL_DIR}/MASTER)
install(DIRECTORY ${bin_dir}/MASTER/ DESTINATION ${QUORVEL_INSTALL_DIR}/MASTER OPTIONAL)
# Tells the programs that this folder is an installation: they keep the user's
# settings and projects in the user's data folder even when they could write here
# (root, or a folder the user owns). A copy without this file is portable.
install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/quorvel.installed DESTINATION ${QUORVEL_INSTALL_DIR})

# bin/ links, relative so the prefix can move (DESTDIR, CPack's staging root).
file(RELATIVE_PATH to_prog ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${QUORVEL_INSTALL_DIR})
set(link_dir ${CMAKE_BINARY_DIR}/install-links)
file(MAKE_DIRECTORY ${link_dir})
foreach(prog quorvel quorvel-cli)
  file(CREATE_LINK ${to_prog}/${prog} ${link_dir}/${prog} SYMBOLIC)
  install(FILES ${link_dir}/${prog} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/quorvel.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/quorvel.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The man page, from the usage text of the program that was just built.
set(man_page ${CMAKE_BINARY_DIR}/man/quorvel-cli.1)
find_program(GZIP_PROGRAM gzip)
set(man_commands
  COMMAND ${CMAKE_COMMAND} -DCLI=$<TARGET_FILE:quorvel-cli> -DOUT=${man_page}
          -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/manpage.cmake)
set(man_out ${man_page})
if(GZIP_PROGRAM)
  list(APPEND man_commands COMMAND ${GZIP_PROGRAM} -9nf ${man_page})
  set(man_out ${man_page}.gz)
endif()
add_custom_command(OUTPUT ${man_out} ${man_commands}
  DEPENDS quorvel-cli ${PROJECT_SOURCE_DIR}/cmake/manpage.cmake
  COMMENT "Writing the quorvel-cli man page" VERBATIM)
add_custom_target(quorvel_man ALL DEPENDS ${man_out})
install(FILES ${man_out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Debian package: cpack -G DEB (from the build folder).
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VENDOR "Velqor")
set(CPACK_PACKAGE_CONTACT "Quorvel maintainers <quorvel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Configurator for DA4D71U OPC UA server / Modbus TCP master gateways")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
