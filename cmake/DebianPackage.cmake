# CPack's script after its DEB generator: packs the .deb again with
# dpkg-deb, so that the same source packs to the same bytes. CPack stamps its
# archives with the time of packing and gives the staged folders the
# builder's umask; dpkg-deb, Debian's own packer, stamps the ar members and
# the tar entries with SOURCE_DATE_EPOCH, lists the files in order and, with
# --root-owner-group, as root's. What the package holds, its control file and
# its md5sums stay CPack's; every file gets the time of the source
# (SourceDateEpoch.cmake) and the modes Debian wants, whatever the umask.
include(${CPACK_ZANDORVIK_SOURCE_DIR}/cmake/SourceDateEpoch.cmake)
set(Epoch $ENV{SOURCE_DATE_EPOCH})

foreach(Deb IN LISTS CPACK_PACKAGE_FILES)
  set(Tree ${Deb}.tree)
  file(REMOVE_RECURSE ${Tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${Deb} ${Tree} COMMAND_ERROR_IS_FATAL ANY)
  zandorvik_settle_tree(${Tree} ${Epoch})
  file(REMOVE ${Deb})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C
                          dpkg-deb --root-owner-group -Zgzip --build ${Tree} ${Deb}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${Tree})
endforeach()
