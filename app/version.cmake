# NAVRANK_VERSION from version.cmake at the top of the tree, into the generated
# app/version.h that navrank.h includes; the man pages, hostkit's --version and
# the navrank package carry the same variable.
include(${CMAKE_CURRENT_LIST_DIR}/../version.cmake)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${CMAKE_CURRENT_BINARY_DIR}/generated/app/version.h @ONLY)
