# Included by every build of the kit's sources (the library, the fuzz targets).
# The kit's version comes from version.cmake at the top of the tree; the banner,
# the CMake package and the pkg-config file take it from the generated version
# header or from here.
include(${CMAKE_CURRENT_LIST_DIR}/../version.cmake)
string(REPLACE "." ";" HOSTKIT_VERSION_PARTS ${HOSTKIT_VERSION})
list(GET HOSTKIT_VERSION_PARTS 0 HOSTKIT_VERSION_MAJOR)
list(GET HOSTKIT_VERSION_PARTS 1 HOSTKIT_VERSION_MINOR)
list(GET HOSTKIT_VERSION_PARTS 2 HOSTKIT_VERSION_PATCH)
list(GET HOSTKIT_VERSION_PARTS 3 HOSTKIT_VERSION_TWEAK)
set(HOSTKIT_GENERATED ${CMAKE_CURRENT_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/core/version.h.in ${HOSTKIT_GENERATED}/kit/core/version.h @ONLY)
