# Debian's hardening flags for the packages' build, from dpkg-buildflags so
# they follow the distribution. Its -g and -O2 are left out: the build type
# gives the optimisation, and the packages carry no debug information.
find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
function(navrank_debian_flags kind out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                          ${DPKG_BUILDFLAGS} --get ${kind}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(REMOVE_ITEM flags -g -O2)
  list(JOIN flags " " flags)
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()
navrank_debian_flags(CXXFLAGS cxxflags)
navrank_debian_flags(CPPFLAGS cppflags)
navrank_debian_flags(LDFLAGS ldflags)
string(APPEND CMAKE_CXX_FLAGS " ${cxxflags} ${cppflags}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${ldflags}")
# The Python module is a shared object.
string(APPEND CMAKE_MODULE_LINKER_FLAGS " ${ldflags}")
string(APPEND CMAKE_SHARED_LINKER_FLAGS " ${ldflags}")
