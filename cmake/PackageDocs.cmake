# What Debian's own packages carry besides their programs: the copyright file
# and the changelog in share/doc/PACKAGE, and a manual page for every program,
# made by help2man from its --help (in Portuguese, as the help is).
set(REC_PACKAGE_DOCS_DIR ${CMAKE_BINARY_DIR}/package-docs)

add_custom_command(OUTPUT ${REC_PACKAGE_DOCS_DIR}/changelog.Debian.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${REC_PACKAGE_DOCS_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/doc/changelog ${REC_PACKAGE_DOCS_DIR}/changelog.Debian
  COMMAND gzip -9nf ${REC_PACKAGE_DOCS_DIR}/changelog.Debian
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/doc/changelog VERBATIM)
set(REC_PACKAGE_DOC_FILES ${REC_PACKAGE_DOCS_DIR}/changelog.Debian.gz)

# Each program with the package it goes in.
set(REC_MANUAL_PAGES rec-server:server rec-seed:server rec-admin:server rec-host:desktop)
find_program(REC_HELP2MAN help2man)
if(NOT REC_HELP2MAN)
  message(WARNING "help2man not found: no manual pages (scripts/install-deps.sh installs it)")
endif()
foreach(entry ${REC_MANUAL_PAGES})
  if(NOT REC_HELP2MAN)
    break()
  endif()
  string(REPLACE ":" ";" entry ${entry})
  list(GET entry 0 program)
  list(GET entry 1 component)
  set(page ${REC_PACKAGE_DOCS_DIR}/${program}.1)
  # Run with a home of its own: the desktop's --help reads the user's saved login.
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${REC_PACKAGE_DOCS_DIR}/home
    COMMAND ${CMAKE_COMMAND} -E env HOME=${REC_PACKAGE_DOCS_DIR}/home QT_QPA_PLATFORM=offscreen
            ASAN_OPTIONS=detect_leaks=0
            ${REC_HELP2MAN} --locale=pt_BR.UTF-8 --no-info --version-string=${PROJECT_VERSION}
            --include=${CMAKE_SOURCE_DIR}/packaging/man/${program}.h2m --output=${page} $<TARGET_FILE:${program}>
    COMMAND gzip -9nf ${page}
    DEPENDS ${program} ${CMAKE_SOURCE_DIR}/packaging/man/${program}.h2m VERBATIM)
  list(APPEND REC_PACKAGE_DOC_FILES ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endforeach()
add_custom_target(rec_package_docs ALL DEPENDS ${REC_PACKAGE_DOC_FILES})

foreach(entry common:rec-common server:rec-server desktop:rec-desktop)
  string(REPLACE ":" ";" entry ${entry})
  list(GET entry 0 component)
  list(GET entry 1 package)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/doc/copyright ${REC_PACKAGE_DOCS_DIR}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()
