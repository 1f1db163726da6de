# `make package`: Debian packages of both programs, made by CPack from a build configured with
# VAELO_PACKAGED=ON and the prefix /usr (in a build folder of its own).
#   vaelo         the desktop program, vaelo-calendar, desktop entries, icons, licences
#   vaelo-server  the local service, its systemd unit and the scripts that make its user and folder
# Dependencies come from the binaries (dpkg-shlibdeps) plus the GStreamer plugins the player
# and the web view load at run time.

set(_debian "${CMAKE_SOURCE_DIR}/packaging/debian")
set(_staged "${CMAKE_BINARY_DIR}/packaging")
file(MAKE_DIRECTORY "${_staged}")

set(VAELO_PACKAGE_RELEASE 1)
set(VAELO_DEBIAN_VERSION "${VAELO_VERSION}-${VAELO_PACKAGE_RELEASE}")
set(VAELO_PACKAGE_MAINTAINER "vaelo desktop developers <${VAELO_SUPPORT_MAIL}>")
# The date honours SOURCE_DATE_EPOCH, so a rebuild of the same sources gives the same packages.
string(TIMESTAMP VAELO_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
if(NOT VAELO_SERVICE_ORIGIN MATCHES ":([0-9]+)/?$")
  message(FATAL_ERROR "the service origin ${VAELO_SERVICE_ORIGIN} names no port for the system service")
endif()
set(VAELO_SERVICE_PORT "${CMAKE_MATCH_1}")

configure_file("${_debian}/vaelo-server.service.in" "${_staged}/vaelo-server.service" @ONLY)
configure_file("${_debian}/changelog.in" "${_staged}/changelog.Debian" @ONLY)
configure_file("${_debian}/copyright-vaelo.in" "${_staged}/copyright-vaelo.head" @ONLY)
configure_file("${_debian}/copyright-vaelo-server.in" "${_staged}/copyright-vaelo-server" @ONLY)
# CPack takes the maintainer scripts by their file names.
foreach(_script postinst prerm postrm)
  configure_file("${_debian}/vaelo-server.${_script}" "${_staged}/server-control/${_script}" COPYONLY)
endforeach()

# Compressed as Debian wants them: gzip -9, no name or time stamp inside.
set(_compressed)
foreach(_page changelog.Debian vaelo.1 vaelo-server.1)
  if(_page STREQUAL "changelog.Debian")
    set(_from "${_staged}/changelog.Debian")
  else()
    set(_from "${_debian}/${_page}")
  endif()
  add_custom_command(OUTPUT "${_staged}/${_page}.gz"
    COMMAND gzip -9nc "${_from}" > "${_staged}/${_page}.gz"
    DEPENDS "${_from}" VERBATIM)
  list(APPEND _compressed "${_staged}/${_page}.gz")
endforeach()
add_custom_command(OUTPUT "${_staged}/copyright-vaelo"
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:vaelo> -DHEADER=${_staged}/copyright-vaelo.head
          -DMODULES=${CMAKE_SOURCE_DIR}/node_modules -DOUT=${_staged}/copyright-vaelo
          -P ${CMAKE_SOURCE_DIR}/cmake/PackageCopyright.cmake
  DEPENDS vaelo "${_staged}/copyright-vaelo.head" "${CMAKE_SOURCE_DIR}/cmake/PackageCopyright.cmake"
  COMMENT "Writing the package's copyright file from the program's component list")
add_custom_target(vaelo_package_files ALL DEPENDS ${_compressed} "${_staged}/copyright-vaelo")

# --- vaelo: the rest (programs, entries, icons) comes from host/CMakeLists.txt's install rules.
install(FILES "${_staged}/copyright-vaelo" DESTINATION share/doc/vaelo RENAME copyright COMPONENT desktop)
install(FILES "${_staged}/changelog.Debian.gz" DESTINATION share/doc/vaelo COMPONENT desktop)
install(FILES "${_staged}/vaelo.1.gz" DESTINATION share/man/man1 COMPONENT desktop)
install(FILES "${_staged}/vaelo.1.gz" DESTINATION share/man/man1 RENAME vaelo-calendar.1.gz COMPONENT desktop)

# --- vaelo-server
install(TARGETS vaelo-server RUNTIME DESTINATION bin COMPONENT server)
install(FILES "${_staged}/vaelo-server.service" DESTINATION /lib/systemd/system COMPONENT server)
install(FILES "${_staged}/copyright-vaelo-server" DESTINATION share/doc/vaelo-server RENAME copyright COMPONENT server)
install(FILES "${_staged}/changelog.Debian.gz" "${_debian}/README.Debian" DESTINATION share/doc/vaelo-server COMPONENT server)
install(FILES "${_staged}/vaelo-server.1.gz" DESTINATION share/man/man1 COMPONENT server)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vaelo)
set(CPACK_PACKAGE_VERSION "${VAELO_VERSION}")
set(CPACK_PACKAGE_VENDOR "vaelo desktop developers")
set(CPACK_PACKAGE_CONTACT "${VAELO_SUPPORT_MAIL}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Installed with DESTDIR: the desktop entries name /usr/bin, and the unit goes to /lib.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_THREADS 2)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_COMPONENTS_ALL desktop server)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VAELO_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VAELO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME vaelo)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SUGGESTS "vaelo-server")
set(CPACK_COMPONENT_DESKTOP_DESCRIPTION "desktop client of the vaelo music catalogue
vaelo keeps a library of tracks for music makers, managers and labels: audio
with tempo, key and energy analysis, waveforms, credits, splits and release
details, collections, a queued player, sharing by link or with other members,
conversations and a release calendar, online or off.
.
This package holds the desktop program vaelo and the stand-alone calendar
vaelo-calendar. Their updates come from the package manager.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME vaelo-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_SERVER_PACKAGE_RECOMMENDS "lame")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    "${_staged}/server-control/postinst;${_staged}/server-control/prerm;${_staged}/server-control/postrm")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_SERVER_DESCRIPTION "local edition of the vaelo music catalogue service
vaelo-server answers the vaelo desktop program on this machine: members,
libraries of tracks with their files, collections, shares, conversations
and the calendar, kept in SQLite and plain files.
.
The package installs a systemd unit that runs the service as the system
user vaelo-server on 127.0.0.1, with its data in /var/lib/vaelo-server.
It is not enabled or started until the administrator does so.")

include(CPack)
