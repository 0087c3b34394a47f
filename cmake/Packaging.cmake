# The Debian package. From a release build tree:
#   cpack -G DEB          (in the build tree; or cpack --config <build>/CPackConfig.cmake)
# makes kestrove_<version>_<arch>.deb with the program, its icons, desktop
# entry, metainfo, MIME type and manual page under /usr, and the copyright
# and changelog Debian expects in /usr/share/doc/kestrove.
# Name, version and description come from project() in CMakeLists.txt.

set(KESTROVE_PACKAGE_NAME kestrove)
set(KESTROVE_MAINTAINER "the Kestrove team <kestrove@example.org>")
set(KESTROVE_HOMEPAGE "https://example.org/kestrove/")

if(UNIX AND NOT APPLE)
  # The machine-readable copyright file and the changelog, under the
  # package's name. Debian wants the changelog compressed with gzip -9n.
  set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${KESTROVE_PACKAGE_NAME})
  set(debian_generated ${CMAKE_BINARY_DIR}/generated/debian)
  configure_file(${PROJECT_SOURCE_DIR}/resources/debian/changelog.in ${debian_generated}/changelog @ONLY)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/debian/copyright DESTINATION ${doc_dir})
  find_program(KESTROVE_GZIP gzip)
  if(KESTROVE_GZIP)
    add_custom_command(OUTPUT ${debian_generated}/changelog.gz
      COMMAND ${KESTROVE_GZIP} -9nc ${debian_generated}/changelog > ${debian_generated}/changelog.gz
      DEPENDS ${debian_generated}/changelog
      COMMENT "Compressing the changelog"
      VERBATIM)
    add_custom_target(kestrove_changelog ALL DEPENDS ${debian_generated}/changelog.gz)
    install(FILES ${debian_generated}/changelog.gz DESTINATION ${doc_dir})
  else()
    install(FILES ${debian_generated}/changelog DESTINATION ${doc_dir})
  endif()
endif()

set(CPACK_PACKAGE_NAME ${KESTROVE_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Kestrove team")
set(CPACK_PACKAGE_CONTACT ${KESTROVE_MAINTAINER})
set(CPACK_PACKAGE_HOMEPAGE_URL ${KESTROVE_HOMEPAGE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_DESCRIPTION
  "Kestrove opens a Super Mario World save state written by the SNES\n"
  "emulators ZSNES, Snes9x, RetroArch (Snes9x and bsnes-mercury cores) or\n"
  "Mednafen, shows the player's values from it (lives, coins, the Mario\n"
  "type, levels passed, brightness, Yoshi, the time, the bonus-game count\n"
  "and the spare item) and writes the changed values back into the same\n"
  "file. It can also switch on the coloured blocks and call up the game's\n"
  "save dialog. Its windows and messages are in Greek.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The package ships a stripped program; the build tree keeps its symbols.
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")

# kestrove_<version>_<arch>.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KESTROVE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program links come from dpkg-shlibdeps. Qt loads its
# window-system plugins at run time, out of dpkg-shlibdeps' sight: without
# them the program cannot show a window. The windows are laid out for DejaVu
# Sans Condensed wherever Tahoma is missing, so that face comes with them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-dejavu-extra")
# Control files with the permissions dpkg and lintian expect.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
