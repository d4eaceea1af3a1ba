# The Debian package: `cpack -G DEB` in a build folder configured with
# -DCMAKE_INSTALL_PREFIX=/usr leaves tidepool_<version>_<arch>.deb there,
# with the files where Debian's XScreenSaver looks for them, the
# dependencies worked out by dpkg-shlibdeps, and what lintian asks of a
# package (tools/ci.d/deb.sh runs it).
set(CPACK_PACKAGE_NAME tidepool)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "liquid, flowing warp of a picture: a screensaver")
# Lines of at most 80 characters, as lintian wants them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Seven animated motions are mixed into a warp field over one picture, and"
  "every frame is blended with the last, so moving detail leaves trails. Each"
  "picture is shown alone for 20 seconds, then cross-fades to the next over 5"
  "seconds (a 25-second cycle). Runs in a window, as an XScreenSaver hack, or"
  "records frames offline.")
set(CPACK_PACKAGE_CONTACT "Tidepool developers <maintainers@tidepool.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver, ffmpeg")
# The loaders of phone and web photos: WebP, HEIF/HEIC and AVIF.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "webp-pixbuf-loader, heif-gdk-pixbuf, libavif-gdk-pixbuf")
set(CPACK_STRIP_FILES ON)
# strip leaves the compilers' .comment notes (which GCC and which Debian
# built it); Debian's own packages drop them, and so does this one. Runs
# after the programs' own install rules, which strip them first.
find_program(TIDEPOOL_OBJCOPY NAMES ${CMAKE_OBJCOPY} objcopy)
if(TIDEPOOL_OBJCOPY)
  foreach(_tp_binary ${CMAKE_INSTALL_BINDIR}/tidepool
                     ${CMAKE_INSTALL_LIBDIR}/tidepool/$<TARGET_FILE_NAME:tidepool_module>)
    install(CODE "execute_process(COMMAND \"${TIDEPOOL_OBJCOPY}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${_tp_binary}\" COMMAND_ERROR_IS_FATAL ANY)")
  endforeach()
endif()
# The module sits in a private folder; below /usr/lib itself CPack would
# add ldconfig calls for it, so the package wants the multiarch folder that
# GNUInstallDirs gives with the prefix /usr.

# What Debian asks of every package: copyright, the changelog compressed
# as its tools do, and the notes on adding the hack to XScreenSaver.
set(_tp_doc ${CMAKE_INSTALL_DATADIR}/doc/tidepool)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in
  ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9 -n -c changelog > changelog.gz
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/packaging)
add_custom_target(tidepool_changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
  ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz
  ${PROJECT_SOURCE_DIR}/packaging/README.Debian
  DESTINATION ${_tp_doc})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tidepool)

include(CPack)
