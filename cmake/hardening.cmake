# Debian's hardening for the package (-DTIDEPOOL_HARDENING=ON, which
# tools/ci.d/deb.sh passes): fortify, stack protector, relro and bind-now,
# as dpkg-buildflags gives them with every hardening feature on. Only those
# flags are taken: its -O2 and -g would change the build's own optimisation
# (and so its frames), and its -ffile-prefix-map and -Wdate-time are not
# hardening. The frames stay the same bytes; the stage checks that.
option(TIDEPOOL_HARDENING "Build with the hardening flags of dpkg-buildflags" OFF)
if(NOT TIDEPOOL_HARDENING)
  return()
endif()
find_program(TIDEPOOL_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)

# The hardening tokens of one of dpkg-buildflags' variables.
function(tidepool_hardening_flags variable out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${TIDEPOOL_DPKG_BUILDFLAGS} --get ${variable}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(kept "")
  foreach(flag IN LISTS flags)
    if(flag MATCHES "^-fstack-protector|^-fstack-clash-protection$|^-fcf-protection|^-D_FORTIFY_SOURCE=|^-Wformat|^-Werror=format-security$|^-Wl,-z,(relro|now)$")
      list(APPEND kept ${flag})
    endif()
  endforeach()
  list(JOIN kept " " kept)
  set(${out} "${kept}" PARENT_SCOPE)
endfunction()

tidepool_hardening_flags(CPPFLAGS _tp_cppflags)
tidepool_hardening_flags(CFLAGS _tp_cflags)
tidepool_hardening_flags(CXXFLAGS _tp_cxxflags)
tidepool_hardening_flags(LDFLAGS _tp_ldflags)
string(APPEND CMAKE_C_FLAGS " ${_tp_cppflags} ${_tp_cflags}")
string(APPEND CMAKE_CXX_FLAGS " ${_tp_cppflags} ${_tp_cxxflags}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${_tp_ldflags}")
string(APPEND CMAKE_SHARED_LINKER_FLAGS " ${_tp_ldflags}")
string(APPEND CMAKE_MODULE_LINKER_FLAGS " ${_tp_ldflags}")
message(STATUS "Hardening: ${_tp_cppflags} ${_tp_cxxflags} ${_tp_ldflags}")
