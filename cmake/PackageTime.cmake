# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE): every step of the
# packing, from the strip of the programs to the archive's own entries, takes
# the time of the source (SourceDateEpoch.cmake) from SOURCE_DATE_EPOCH.
include(${CPACK_ZANDORVIK_SOURCE_DIR}/cmake/SourceDateEpoch.cmake)
zandorvik_source_date_epoch(Epoch Origin ${CPACK_ZANDORVIK_SOURCE_DIR})
set(ENV{SOURCE_DATE_EPOCH} ${Epoch})
message(STATUS "Packing at the time of ${Origin}: SOURCE_DATE_EPOCH=${Epoch}")
