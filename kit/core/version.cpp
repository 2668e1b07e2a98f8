#include "kit/core/version.h"

const char* HostKitVersion() {
    return HOSTKIT_VERSION_STRING;
}
