# Installing the engine like any Linux program, and the Debian package.
#
#   cmake --install build [--prefix DIR]
#   (cd build && cpack -G DEB)
#
# Under the prefix: bin/orvik and bin/orvik-tool, <libdir>/orvik/libORVIK.so
# (the sound library, private to the engine), share/orvik/demo (the demo
# game), the manual pages, the desktop entry and its icons, and the README.
# The engine finds its library and the demo from where its binary lies, so an
# installed tree may also be moved (see InstalledEngineFolders).
include(GNUInstallDirs)

configure_file(${CMAKE_CURRENT_LIST_DIR}/install_layout.h.in ${CMAKE_BINARY_DIR}/generated/orvik_install_layout.h
               @ONLY)

set(_packaging ${CMAKE_SOURCE_DIR}/packaging)

install(TARGETS orvik orvik-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ORVIK LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/orvik)

# The demo game and the automated play that tests it.
if(ORVIK_DEMO_GAME_DIR AND TARGET orvik_demo_game)
  # Only the game itself: never saves or logs of a run in the build tree.
  install(FILES ${ORVIK_DEMO_GAME_DIR}/ORVIK.INI DESTINATION ${CMAKE_INSTALL_DATADIR}/orvik/demo)
  install(DIRECTORY ${ORVIK_DEMO_GAME_DIR}/Script ${ORVIK_DEMO_GAME_DIR}/CG ${ORVIK_DEMO_GAME_DIR}/WAVE
                    ${ORVIK_DEMO_GAME_DIR}/movie
          DESTINATION ${CMAKE_INSTALL_DATADIR}/orvik/demo)
  install(FILES ${CMAKE_SOURCE_DIR}/demo/autoplay.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/orvik
          RENAME demo-autoplay.txt)
else()
  message(STATUS "Install: the demo game is not assembled, so it is not installed")
endif()

# Manual pages, made from each command's --help and --version (help2man)
# with the sections of packaging/*.h2m, compressed as Debian keeps them.
find_program(ORVIK_HELP2MAN help2man)
find_program(ORVIK_GZIP gzip)
set(_man_pages)
if(ORVIK_HELP2MAN AND ORVIK_GZIP)
  set(_man_names_orvik "play visual-novel games made for the ORVIK engine")
  set(_man_names_orvik-tool "make and inspect the data files of ORVIK games")
  foreach(_command orvik orvik-tool)
    set(_page ${CMAKE_BINARY_DIR}/man/${_command}.1)
    add_custom_command(OUTPUT ${_page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${ORVIK_HELP2MAN} --no-info --section=1 --name=${_man_names_${_command}}
              --include=${_packaging}/${_command}.h2m --output=${_page} $<TARGET_FILE:${_command}>
      COMMAND ${ORVIK_GZIP} -9nf ${_page}
      DEPENDS ${_command} ${_packaging}/${_command}.h2m
      COMMENT "Manual page of ${_command}" VERBATIM)
    list(APPEND _man_pages ${_page}.gz)
  endforeach()
  add_custom_target(orvik_man_pages ALL DEPENDS ${_man_pages})
  install(FILES ${_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "Install: no manual pages (needs help2man and gzip; scripts/setup.sh installs them)")
endif()

# The desktop entry and the icon, painted by packaging/make_icon.py.
set(_icon_sizes 16 24 32 48 64 128 256)
set(_icons)
foreach(_size ${_icon_sizes})
  list(APPEND _icons ${CMAKE_BINARY_DIR}/icons/orvik-${_size}.png)
endforeach()
if(ORVIK_DEMO_PYTHON)
  add_custom_command(OUTPUT ${_icons}
    COMMAND ${ORVIK_DEMO_PYTHON} ${_packaging}/make_icon.py ${CMAKE_BINARY_DIR}/icons ${_icon_sizes}
    DEPENDS ${_packaging}/make_icon.py
    COMMENT "Painting the icon" VERBATIM)
  add_custom_target(orvik_icons ALL DEPENDS ${_icons})
  foreach(_size ${_icon_sizes})
    install(FILES ${CMAKE_BINARY_DIR}/icons/orvik-${_size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps RENAME orvik.png)
  endforeach()
else()
  message(STATUS "Install: no icon (needs python3 with Pillow)")
endif()
install(FILES ${_packaging}/orvik.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# ---- The Debian package (cpack -G DEB) ----------------------------------------
#
# Its dependencies are the shared libraries the binaries load (found by
# dpkg-shlibdeps, from dpkg-dev) and the fonts the text is drawn with.
set(ORVIK_PACKAGE_MAINTAINER "ORVIK developers <orvik@localhost>" CACHE STRING
    "Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "ORVIK")
set(CPACK_PACKAGE_CONTACT ${ORVIK_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "visual-novel engine runtime, its tools and a demo game")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "visual-novel engine runtime, its tools and a demo game
 ORVIK plays visual novels: layered pictures with transitions, message text
 revealed character by character with names and voices, music and effects,
 movies, choices, saving and loading, with mouse, keyboard or game
 controller, in a window or full screen.
 .
 The package holds the engine (orvik), the scenario writer's tools
 (orvik-tool) and a short demo game (orvik --demo).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# FFmpeg's libraries are opened at run time (the first movie), so the
# shared-library scan cannot see them: the packages of the sonames the build
# used are named here.
set(_ffmpeg_packages)
foreach(_lib libavformat libavcodec libavutil libswresample libswscale)
  string(REGEX MATCH "^[0-9]+" _major "${FFMPEG_${_lib}_VERSION}")
  list(APPEND _ffmpeg_packages "${_lib}${_major}")
endforeach()
list(JOIN _ffmpeg_packages ", " _ffmpeg_packages)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fontconfig, fonts-ipafont-gothic, fonts-ipafont-mincho, ${_ffmpeg_packages}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
