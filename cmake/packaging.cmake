# The Debian package: `cpack -G DEB` in the build folder leaves
# tidepool_<version>_<arch>.deb there, with the files where Debian's
# XScreenSaver looks for them and the dependencies worked out by
# dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME tidepool)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "liquid, flowing warp of a picture: a screensaver")
set(CPACK_PACKAGE_DESCRIPTION
  "Seven animated motions are mixed into a warp field over one picture, and every frame is blended with the last, so moving detail leaves trails; every 20 seconds the view cross-fades to another picture. Runs in a window, as an XScreenSaver hack, or records frames offline.")
set(CPACK_PACKAGE_CONTACT "Tidepool maintainers <maintainers@tidepool.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver, ffmpeg")
include(CPack)
