# The time that every file of a package carries, so that one commit packs to
# the same bytes wherever and whenever it is built: SOURCE_DATE_EPOCH where
# the builder sets it, else the time of the commit the source is checked out
# at, else (a source without its git history) noon UTC of the day of the
# newest version in CHANGELOG.md. The packaging scripts include this file.

# Sets Result to those seconds since 1970 and Origin to where they came from.
function(zandorvik_source_date_epoch Result Origin SourceDir)
  set(Epoch "$ENV{SOURCE_DATE_EPOCH}")
  set(From "SOURCE_DATE_EPOCH")
  if(Epoch STREQUAL "")
    find_program(ZANDORVIK_GIT git)
    if(ZANDORVIK_GIT)
      # The source's own history only, not that of a checkout it sits in.
      execute_process(COMMAND ${ZANDORVIK_GIT} -C ${SourceDir} rev-parse --show-toplevel
                      OUTPUT_VARIABLE Top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE Status)
      file(REAL_PATH "${SourceDir}" Source)
      if(Status EQUAL 0 AND Top STREQUAL Source)
        execute_process(COMMAND ${ZANDORVIK_GIT} -C ${SourceDir} log -1 "--format=%ct %h"
                        OUTPUT_VARIABLE Commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(Commit MATCHES "^([0-9]+) (.+)$")
          set(Epoch ${CMAKE_MATCH_1})
          set(From "commit ${CMAKE_MATCH_2}")
        endif()
      endif()
    endif()
  endif()
  if(Epoch STREQUAL "")
    file(STRINGS ${SourceDir}/CHANGELOG.md Newest REGEX "^## [0-9]" LIMIT_COUNT 1)
    if(NOT Newest MATCHES "\\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
      message(FATAL_ERROR "No git history and no dated version in ${SourceDir}/CHANGELOG.md to date the package")
    endif()
    set(Day ${CMAKE_MATCH_1})
    execute_process(COMMAND date -u -d "${Day} 12:00" +%s OUTPUT_VARIABLE Epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    set(From "CHANGELOG.md's ${Day}")
  endif()
  if(NOT Epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is \"${Epoch}\", not a number of seconds since 1970")
  endif()
  set(${Result} ${Epoch} PARENT_SCOPE)
  set(${Origin} ${From} PARENT_SCOPE)
endfunction()

# Gives every file and folder under Root the time Epoch and the modes a
# package has whatever the builder's umask: folders and programs 0755, other
# files 0644.
function(zandorvik_settle_tree Root Epoch)
  execute_process(COMMAND chmod -R u=rwX,go=rX ${Root} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND find ${Root} -exec touch -h -d @${Epoch} {} + COMMAND_ERROR_IS_FATAL ANY)
endfunction()
