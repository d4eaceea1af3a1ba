# tidepool_version_resource(<target> <file name> <description> <APP|DLL>):
# gives a Windows target its version resource from cmake/version.rc.in.
function(tidepool_version_resource target name description type)
  set(TIDEPOOL_RC_NAME ${name})
  set(TIDEPOOL_RC_DESCRIPTION ${description})
  set(TIDEPOOL_RC_FILETYPE VFT_${type})
  set(_rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${_rc} @ONLY)
  target_sources(${target} PRIVATE ${_rc})
endfunction()
