# `cpack -G DEB` in the build folder: a Debian package of what
# `cmake --install` puts in place, under /usr, with the AppStream metainfo,
# the manual page and the package's own documents.
set(BREWFEN_PACKAGE_STAGE ${CMAKE_BINARY_DIR}/package)
file(MAKE_DIRECTORY ${BREWFEN_PACKAGE_STAGE})
# Debian wants manual pages and changelogs compressed, without time stamps.
foreach(pair "brewfen.6;brewfen.6.gz" "changelog.Debian;changelog.Debian.gz")
  list(GET pair 0 source)
  list(GET pair 1 packed)
  execute_process(COMMAND gzip -9nc ${CMAKE_CURRENT_LIST_DIR}/${source}
    OUTPUT_FILE ${BREWFEN_PACKAGE_STAGE}/${packed} RESULT_VARIABLE packedResult)
  if(NOT packedResult EQUAL 0)
    message(FATAL_ERROR "gzip of ${source} failed")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${source})
endforeach()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/brewfen.metainfo.xml DESTINATION share/metainfo
  RENAME io.github.brewfen.Brewfen.metainfo.xml)
install(FILES ${BREWFEN_PACKAGE_STAGE}/brewfen.6.gz DESTINATION share/man/man6)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION share/doc/brewfen)
install(FILES ${BREWFEN_PACKAGE_STAGE}/changelog.Debian.gz DESTINATION share/doc/brewfen RENAME changelog.gz)

# Debian keeps games' programs in /usr/games: a system install links it there.
install(CODE "if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}/usr/games\")
  file(CREATE_LINK ../bin/brewfen \"\$ENV{DESTDIR}/usr/games/brewfen\" SYMBOLIC)
endif()")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brewfen)
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_VENDOR "The Brewfen developers")
set(CPACK_PACKAGE_CONTACT "Brewfen developers <brewfen@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tower-defence game of ghosts in a misty fen")
# The summary is the line above; this is the long description under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Ghosts drift along a path through a misty fen towards a witch's hut; place
three kinds of magic towers beside the path, upgrade them, choose what they
aim at, and hold out for fifteen waves.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The dependencies are the runtime packages of the libraries the game links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# Installed with DESTDIR, so the menu entry names /usr/bin/brewfen rather
# than the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
