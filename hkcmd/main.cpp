#include "hkcmd/command.h"
#include "kit/core/lifecycle.h"

int main(int argc, char** argv) {
    // Before any file is opened: a closed console must never become one.
    if (hostkit::GuardStandardDescriptors() < 0) return 1;
    return hkcmd::Main(argc, argv);
}
