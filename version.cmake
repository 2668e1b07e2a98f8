# Every version of the project, each written here once and nowhere else:
#   HOSTKIT_VERSION  the kit's: the library and its banner, its CMake package and
#                    pkg-config file, libhostkit-dev, the Python module and
#                    python3-hostkit (setup.py reads this file too)
#   NAVRANK_VERSION  navrank's: navrank's banner and -v, hostkit --version (hostkit
#                    ships beside navrank), both man pages and the navrank package
set(HOSTKIT_VERSION 3.2.3.2)
set(NAVRANK_VERSION 1.02)
