# Install rules and the Debian package (make package). The package test
# builds its own release tree and checks the .deb's files, dependencies and
# lintian's verdict.
include(GNUInstallDirs)
configure_file(docs/kemro26.htm ${CMAKE_BINARY_DIR}/kemro26.htm COPYONLY)

# Manual pages and the Debian changelog go compressed, as Debian wants them.
set(KEMRO_GZ_FILES)
foreach(source docs/kemro.1 docs/kemro-cli.1 data/changelog)
  get_filename_component(name ${source} NAME)
  set(gz ${CMAKE_BINARY_DIR}/gz/${name}.gz)
  add_custom_command(OUTPUT ${gz} COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/gz
    COMMAND gzip -9n < ${CMAKE_SOURCE_DIR}/${source} > ${gz} DEPENDS ${source} VERBATIM)
  list(APPEND KEMRO_GZ_FILES ${gz})
endforeach()
add_custom_target(kemro_gz ALL DEPENDS ${KEMRO_GZ_FILES})

install(TARGETS kemro kemro-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS kemro-ptt-guard RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/kemro)
install(FILES docs/kemro26.htm DESTINATION ${CMAKE_INSTALL_DATADIR}/kemro)
install(FILES data/kemro.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/kemro.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_BINARY_DIR}/gz/kemro.1.gz ${CMAKE_BINARY_DIR}/gz/kemro-cli.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES data/copyright ${CMAKE_BINARY_DIR}/gz/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kemro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Kemro maintainers <maintainers@users.noreply.c-seed-a3070f41.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keyboard-to-keyboard soundcard modem for amateur radio")
set(CPACK_PACKAGE_DESCRIPTION "Kemro turns typed text into nine-tone audio for a transmitter and audio from a
receiver back into text, at 1, 2 or 4 symbols per second. It has a window
for the operator and kemro-cli for recordings, scripts and measurement.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window needs a platform plugin, which no library dependency brings.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, libasound2-plugins")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)
include(CPack)

if(KEMRO_TESTS AND NOT WIN32)
  add_test(NAME package.deb COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-package.sh ${CMAKE_SOURCE_DIR}
    ${CMAKE_BINARY_DIR}/package)
  set_tests_properties(package.deb PROPERTIES TIMEOUT 900)
endif()
