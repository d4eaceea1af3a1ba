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
# The changelog's newest entry carries the release date in the form Debian
# wants ("Fri, 01 Jan 2027 12:00:00 +0000"), worked out here so that the
# one date in CMakeLists.txt is the only one to change at a release.
string(REGEX MATCH "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$" _tp_date_ok
  "${TIDEPOOL_RELEASE_DATE}")
if(NOT _tp_date_ok)
  message(FATAL_ERROR "TIDEPOOL_RELEASE_DATE must be YYYY-MM-DD, not '${TIDEPOOL_RELEASE_DATE}'")
endif()
set(_tp_year ${CMAKE_MATCH_1})
set(_tp_day_text ${CMAKE_MATCH_3})
math(EXPR _tp_month "1${CMAKE_MATCH_2} - 100")
math(EXPR _tp_day "1${CMAKE_MATCH_3} - 100")
# Sakamoto's weekday rule, 0 = Sunday.
set(_tp_month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
math(EXPR _tp_month_index "${_tp_month} - 1")
list(GET _tp_month_offsets ${_tp_month_index} _tp_offset)
set(_tp_y ${_tp_year})
if(_tp_month LESS 3)
  math(EXPR _tp_y "${_tp_year} - 1")
endif()
math(EXPR _tp_weekday
  "(${_tp_y} + ${_tp_y} / 4 - ${_tp_y} / 100 + ${_tp_y} / 400 + ${_tp_offset} + ${_tp_day}) % 7")
set(_tp_weekdays Sun Mon Tue Wed Thu Fri Sat)
set(_tp_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(GET _tp_weekdays ${_tp_weekday} _tp_weekday_name)
list(GET _tp_months ${_tp_month_index} _tp_month_name)
set(TIDEPOOL_RELEASE_DATE_DEBIAN
  "${_tp_weekday_name}, ${_tp_day_text} ${_tp_month_name} ${_tp_year} 12:00:00 +0000")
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
