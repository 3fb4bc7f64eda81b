# Run when installing (install(CODE) includes it with rec_settings_source,
# the files, and rec_settings_staging, a folder of the build, set): the server's settings go to /etc/rec-server when the prefix is /usr
# (the packages), else under the prefix, with every path they name moved
# there too, so that a prefix install reads and writes only inside itself.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(rec_etc /etc/rec-server)
  set(rec_data "")
else()
  set(rec_etc "${CMAKE_INSTALL_PREFIX}/etc/rec-server")
  set(rec_data "${CMAKE_INSTALL_PREFIX}/var/lib/rec-server")
endif()

set(rec_staged "${rec_settings_staging}")
set(rec_files)
foreach(name rec-server.ini database.ini backup.ini)
  file(READ "${rec_settings_source}/${name}" text)
  if(rec_data)
    string(REPLACE "/etc/rec-server" "${rec_etc}" text "${text}")
    string(REPLACE "/var/lib/rec-server" "${rec_data}" text "${text}")
  endif()
  file(WRITE "${rec_staged}/${name}" "${text}")
  list(APPEND rec_files "${rec_staged}/${name}")
endforeach()
file(INSTALL DESTINATION "${rec_etc}" TYPE FILE PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ FILES ${rec_files})
# The packages' postinst makes the data folder; a prefix gets its own here.
if(rec_data)
  file(MAKE_DIRECTORY "$ENV{DESTDIR}${rec_data}")
  file(CHMOD "$ENV{DESTDIR}${rec_data}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endif()
