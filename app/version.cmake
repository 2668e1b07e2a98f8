# NAVRANK_VERSION from app/navrank.h, where navrank's version is written once;
# the man pages, hostkit's --version and the navrank package carry it.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/navrank.h NAVRANK_VERSION_LINE REGEX "^#define NAVRANK_VERSION ")
string(REGEX REPLACE "^#define NAVRANK_VERSION \"([^\"]*)\".*" "\\1" NAVRANK_VERSION "${NAVRANK_VERSION_LINE}")
