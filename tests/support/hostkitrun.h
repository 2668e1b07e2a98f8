// Test support: the hostkit binary under test.
#pragma once

#include <string>

std::string HostkitBinary();
