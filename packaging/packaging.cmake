# What `cmake --install` puts where, and the packages `cpack` makes from it.
#
# Any prefix: the programs and their pictures together in lib/veilsprite/,
# a launcher for each in bin/ that starts the program by its full path (so
# that it finds its pictures), the man page, the desktop entry, its icons
# and the AppStream metainfo. The .deb installs the same below /usr; its
# Debian section is graphics, which fits a demonstration of a graphics
# technique and keeps the layout of every other prefix.

set(VEILSPRITE_MAINTAINER "veilsprite developers <veilsprite@example.org>"
  CACHE STRING "Maintainer of the packages, as \"Name <address>\"")
set(VEILSPRITE_HOMEPAGE "https://veilsprite.example.org/"
  CACHE STRING "Home page named in the packages, ending in a slash")
set(VEILSPRITE_APP_ID org.veilsprite.Veilsprite)

set(VEILSPRITE_LIBEXEC lib/veilsprite)
install(TARGETS veilsprite veilsprite_noopt
        RUNTIME DESTINATION ${VEILSPRITE_LIBEXEC})
install(FILES ${VEILSPRITE_PICTURES} DESTINATION ${VEILSPRITE_LIBEXEC})
foreach(PROGRAM veilsprite veilsprite_noopt)
  configure_file(tools/launcher.in launchers/${PROGRAM} @ONLY)
  install(PROGRAMS ${CMAKE_CURRENT_BINARY_DIR}/launchers/${PROGRAM}
          DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

# Compressed as Debian has them: gzip -9 -n, so the bytes repeat.
set(VEILSPRITE_PACKAGING ${CMAKE_CURRENT_BINARY_DIR}/packaging)
configure_file(packaging/copyright.in ${VEILSPRITE_PACKAGING}/copyright @ONLY)
configure_file(packaging/changelog.in ${VEILSPRITE_PACKAGING}/changelog @ONLY)
configure_file(packaging/${VEILSPRITE_APP_ID}.metainfo.xml.in
  ${VEILSPRITE_PACKAGING}/${VEILSPRITE_APP_ID}.metainfo.xml @ONLY)
add_custom_command(
  OUTPUT ${VEILSPRITE_PACKAGING}/veilsprite.6.gz
         ${VEILSPRITE_PACKAGING}/changelog.gz
  COMMAND gzip -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/docs/veilsprite.6
          > ${VEILSPRITE_PACKAGING}/veilsprite.6.gz
  COMMAND gzip -9 -n -c ${VEILSPRITE_PACKAGING}/changelog
          > ${VEILSPRITE_PACKAGING}/changelog.gz
  DEPENDS docs/veilsprite.6 ${VEILSPRITE_PACKAGING}/changelog
  COMMENT "Compressing the man page and the changelog")
add_custom_target(packaging_files ALL DEPENDS
  ${VEILSPRITE_PACKAGING}/veilsprite.6.gz ${VEILSPRITE_PACKAGING}/changelog.gz)
file(CREATE_LINK veilsprite.6.gz ${VEILSPRITE_PACKAGING}/veilsprite_noopt.6.gz
  SYMBOLIC)

install(FILES ${VEILSPRITE_PACKAGING}/veilsprite.6.gz
              ${VEILSPRITE_PACKAGING}/veilsprite_noopt.6.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES LICENSE ${VEILSPRITE_PACKAGING}/copyright
              ${VEILSPRITE_PACKAGING}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/${VEILSPRITE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VEILSPRITE_PACKAGING}/${VEILSPRITE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 48 64 128 256)
  install(FILES data/icons/veilsprite-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME veilsprite.png)
endforeach()

# Packages: cpack in the build folder makes a .deb and a .tar.gz.
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_CONTACT "${VEILSPRITE_MAINTAINER}")
set(CPACK_PACKAGE_VENDOR "the veilsprite developers")
set(CPACK_PACKAGE_HOMEPAGE_URL "${VEILSPRITE_HOMEPAGE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "per-pixel translucency demonstration for Allegro 4")
set(CPACK_PACKAGE_DESCRIPTION
  "veilsprite gives a copy of one picture an alpha channel made from the
brightness of a second picture, and draws that sprite at the mouse
position, 112 times a frame, over a darkened, blue-tinted copy of the
first picture. As each draw blends over the one before, a faint alpha
builds up, as far as the colour depth lets it.

Start it with `veilsprite`, optionally followed by a colour depth (15, 16,
24 or 32), or from the desktop menu; move the mouse, and press any key to
quit. veilsprite_noopt is the same program built without optimisation.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VEILSPRITE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# Depends from what the binaries link, with the versions they need.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# The same bytes from every build of one commit: every time in the packages
# is SOURCE_DATE_EPOCH, the packager's own if set, otherwise the last
# commit's date (and a new commit configures the build again).
set(CPACK_VEILSPRITE_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
find_package(Git QUIET)
if(NOT CPACK_VEILSPRITE_SOURCE_DATE_EPOCH AND GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} ERROR_QUIET
    OUTPUT_VARIABLE CPACK_VEILSPRITE_SOURCE_DATE_EPOCH
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --absolute-git-dir
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} ERROR_QUIET
    OUTPUT_VARIABLE VEILSPRITE_GIT_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(EXISTS "${VEILSPRITE_GIT_DIR}/logs/HEAD")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
      ${VEILSPRITE_GIT_DIR}/logs/HEAD)
  endif()
endif()
set(CPACK_PROJECT_CONFIG_FILE
  ${CMAKE_CURRENT_SOURCE_DIR}/packaging/source_date.cmake)
include(CPack)
