# SPDX-License-Identifier: GPL-3.0-or-later
# Install rules, the manual pages, and the Debian package's test. make package
# builds the package with scripts/build-package.sh (debian/ holds its rules);
# the test builds it from a copy of the tree and checks its files,
# dependencies, hardening and lintian's verdict.
include(GNUInstallDirs)
configure_file(docs/kemro26.htm ${CMAKE_BINARY_DIR}/kemro26.htm COPYONLY)

install(TARGETS kemro kemro-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS kemro-ptt-guard RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/kemro)
install(FILES docs/kemro26.htm DESTINATION ${CMAKE_INSTALL_DATADIR}/kemro)
install(FILES data/kemro.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/kemro.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES data/kemro.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
  RENAME example.c_seed_a3070f41.kemro.metainfo.xml)

# The manual pages are made from the programs' own --help and --version, with
# the hand-written sections of docs/PROGRAM.h2m (files, environment, examples),
# so that they list the options the programs take.
find_program(HELP2MAN help2man)
if(HELP2MAN AND NOT CMAKE_CROSSCOMPILING)
  set(KEMRO_MAN_PAGES)
  foreach(program kemro kemro-cli)
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 ${HELP2MAN} --no-info --section=1
        --include=${CMAKE_SOURCE_DIR}/docs/${program}.h2m --output=${page} $<TARGET_FILE:${program}>
      DEPENDS ${program} ${CMAKE_SOURCE_DIR}/docs/${program}.h2m VERBATIM)
    list(APPEND KEMRO_MAN_PAGES ${page})
  endforeach()
  add_custom_target(kemro_man ALL DEPENDS ${KEMRO_MAN_PAGES})
  install(FILES ${KEMRO_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  if(KEMRO_TESTS)
    add_test(NAME package.manpages COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-manpages.sh ${CMAKE_SOURCE_DIR}
      ${CMAKE_BINARY_DIR}/man $<TARGET_FILE:kemro> $<TARGET_FILE:kemro-cli>)
    set_tests_properties(package.manpages PROPERTIES LABELS package FIXTURES_REQUIRED test_area
      ENVIRONMENT "${KEMRO_TEST_ENV};ASAN_OPTIONS=detect_leaks=0")
  endif()
else()
  message(STATUS "No help2man (or a cross build): no manual pages")
endif()

if(KEMRO_TESTS AND NOT WIN32)
  add_test(NAME package.deb COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-package.sh ${CMAKE_SOURCE_DIR}
    ${CMAKE_BINARY_DIR}/package-test)
  set_tests_properties(package.deb PROPERTIES TIMEOUT 900 LABELS package FIXTURES_REQUIRED test_area
    ENVIRONMENT "${KEMRO_TEST_ENV}")
endif()
