# What `cmake --install` puts under the prefix, and the Debian packages CPack
# makes of it. Everything of ours that is loaded at run time lives in one
# private folder, lib/rec22000: the framework libraries, the screen module and
# the catalogue that names it. Programs find it through their RPATH.
include(GNUInstallDirs)

set(REC_PRIVATE_LIBDIR lib/rec22000)
set(REC_DATADIR ${CMAKE_INSTALL_DATADIR}/rec22000)

# Components, one Debian package each:
#   common   the libraries both sides link (run-time, data sets, SQL, network,
#            the contract between screens and server)
#   server   the application server, the seeding and the administration tools
#   desktop  the host application, the windowing framework, the general
#            units, file writers and reports the module requires, the module
set(REC_COMMON_LIBRARIES fw_rtl fw_db fw_sql fw_net fw_contract)
set(REC_SERVER_LIBRARIES rec_server_core)
set(REC_DESKTOP_LIBRARIES fw_vcl fw_frm fw_korvane fw_ger fw_lib fw_qr host_loader host_session host_app)

foreach(lib ${REC_COMMON_LIBRARIES} ${REC_SERVER_LIBRARIES} ${REC_DESKTOP_LIBRARIES} PKG_REC22000)
  set_target_properties(${lib} PROPERTIES INSTALL_RPATH "$ORIGIN")
endforeach()
foreach(program rec-host rec-server rec-seed rec-admin)
  set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/../${REC_PRIVATE_LIBDIR}")
endforeach()

install(TARGETS ${REC_COMMON_LIBRARIES} LIBRARY DESTINATION ${REC_PRIVATE_LIBDIR} COMPONENT common)

install(TARGETS ${REC_SERVER_LIBRARIES} LIBRARY DESTINATION ${REC_PRIVATE_LIBDIR} COMPONENT server)
install(TARGETS rec-server rec-seed rec-admin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
# The schema as one script per engine (database/schema generates them).
install(FILES ${CMAKE_BINARY_DIR}/database/schema/sqlite.sql ${CMAKE_BINARY_DIR}/database/schema/firebird.sql
  DESTINATION ${REC_DATADIR}/schema COMPONENT server)
install(FILES packaging/server/rec-server.service
  packaging/server/rec-server-backup.service packaging/server/rec-server-backup.timer
  DESTINATION lib/systemd/system COMPONENT server)
# Settings go to /etc when the prefix is /usr (the packages), else under the
# prefix; decided when installing, since the prefix is chosen then.
install(CODE "
  set(rec_settings_source \"${CMAKE_SOURCE_DIR}/packaging/server\")
  set(rec_settings_staging \"${CMAKE_BINARY_DIR}/install-settings\")
  include(\"${CMAKE_SOURCE_DIR}/cmake/InstallSettings.cmake\")
" COMPONENT server)

install(TARGETS ${REC_DESKTOP_LIBRARIES} PKG_REC22000
  LIBRARY DESTINATION ${REC_PRIVATE_LIBDIR} COMPONENT desktop)
install(TARGETS rec-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT desktop)
install(FILES packaging/desktop/modules.ini DESTINATION ${REC_PRIVATE_LIBDIR} COMPONENT desktop)
# Help pages, where the screens look for them: <program>/../share/rec22000/ajuda.
install(DIRECTORY module/PKG_REC22000/ajuda/ host/app/ajuda/ DESTINATION ${REC_DATADIR}/ajuda COMPONENT desktop
  FILES_MATCHING PATTERN "*.html" PATTERN "*.png" PATTERN "*.css")
install(FILES packaging/desktop/rec-desktop.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT desktop)
install(FILES packaging/desktop/rec-desktop.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT desktop)

include(cmake/PackageDocs.cmake)
include(cmake/Packaging.cmake)
