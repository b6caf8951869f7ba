# Read by cpack before it makes each package. The packages' times (of the
# files in them, and their own) are SOURCE_DATE_EPOCH: the packager's own
# when cpack runs with it set, otherwise the one the build was configured
# with (see packaging.cmake).
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND CPACK_VEILSPRITE_SOURCE_DATE_EPOCH)
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_VEILSPRITE_SOURCE_DATE_EPOCH}")
endif()
