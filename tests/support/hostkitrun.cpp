#include "tests/support/hostkitrun.h"

std::string HostkitBinary() {
#ifdef HOSTKIT_BINARY
    return HOSTKIT_BINARY;
#else
    return "hostkit";
#endif
}
