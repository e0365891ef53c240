# One version for every program, the project's: each Windows program carries
# it in a version resource of its own.
if(WIN32)
  enable_language(RC)
endif()

function(zandorvik_version_resource Target Description)
  if(NOT WIN32)
    return()
  endif()
  set(ZANDORVIK_TARGET ${Target})
  set(ZANDORVIK_FILE_DESCRIPTION "${Description}")
  set(Resource ${CMAKE_CURRENT_BINARY_DIR}/${Target}-version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/VersionInfo.rc.in ${Resource} @ONLY)
  target_sources(${Target} PRIVATE ${Resource})
endfunction()
