#include "kit/core/version.h"

namespace hostkit {

const char* HostKitVersion() { return HOSTKIT_VERSION_STRING; }

}  // namespace hostkit
