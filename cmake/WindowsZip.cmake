# CPack's script for the Windows zip (its External generator): packs what
# CPack staged, the stripped programs and the texts, into
# CPACK_PACKAGE_FILE_NAME.zip, the same bytes for the same source. CPack's own
# zip writer stamps each entry with the time of the build and its builder's
# ids; Info-ZIP's zip, with -X, writes no more than a name, a DOS time, the
# modes and the data. Entries come in the C locale's order of their names,
# one folder above them, without entries of their own for folders, each at
# the time of the source (SourceDateEpoch.cmake) in UTC, as 0644, the
# programs 0755.
include(${CPACK_ZANDORVIK_SOURCE_DIR}/cmake/SourceDateEpoch.cmake)
set(Epoch $ENV{SOURCE_DATE_EPOCH})

find_program(ZANDORVIK_ZIP zip)
if(NOT ZANDORVIK_ZIP)
  message(FATAL_ERROR "The Windows zip is packed with Info-ZIP's zip: install the zip package")
endif()

# CPack stages the files in a folder named as the zip, as the user unpacks it.
set(Top ${CPACK_PACKAGE_FILE_NAME})
get_filename_component(Parent ${CPACK_TEMPORARY_DIRECTORY} DIRECTORY)
if(NOT IS_DIRECTORY ${Parent}/${Top})
  message(FATAL_ERROR "CPack staged the files in ${CPACK_TEMPORARY_DIRECTORY}, not in a folder ${Top}")
endif()
set(Packed ${Parent}/${Top}.zip)
zandorvik_settle_tree(${Parent}/${Top} ${Epoch})
file(GLOB_RECURSE Entries LIST_DIRECTORIES false RELATIVE ${Parent} ${Parent}/${Top}/*)
list(SORT Entries COMPARE STRING)
file(REMOVE ${Packed})
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC LC_ALL=C ${ZANDORVIK_ZIP} -X -D -9 -q ${Packed} ${Entries}
                WORKING_DIRECTORY ${Parent} COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_EXTERNAL_BUILT_PACKAGES ${Packed})
