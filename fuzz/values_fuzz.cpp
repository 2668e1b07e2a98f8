// Each value parser on its own. Input: a row number (two bytes, taken modulo
// the table), then the value text; the row's type picks the parser.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/harness.h"
#include "kit/config/pconfig.h"
#include "kit/core/lifecycle.h"

using namespace hostkit;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const ConfigParameter* row =
        &ConfigParameterTable[InputWord(data, size, 0) % ConfigParameterCount];
    // A value reaches the parsers as a C string: it ends at the first NUL.
    std::string value(reinterpret_cast<const char*>(data + 2), size - 2);
    value = value.c_str();
    RunInKit([&] {
        ApplyConfigDefaults();
        switch (row->Type) {
            case CONFIG_BOOL: ParseBoolValue(row, value.data()); break;
            case CONFIG_LANGUAGE: ParseLanguageValue(row, value.data()); break;
            case CONFIG_SCORING: ParseScoringValue(row, value.data()); break;
            case CONFIG_STRING:
                ParseStringValue(row, value.data());
                if (memchr(reinterpret_cast<const char*>(HostConfig) + row->Field, 0, row->Count) ==
                    nullptr)
                    __builtin_trap();
                break;
            default: ParseNumberValue(row, value.data()); break;
        }
        // Through the dispatcher too, with the name as a file would spell it.
        std::string again(reinterpret_cast<const char*>(data + 2), size - 2);
        again = again.c_str();
        AssignConfigParameter(row->Name, again.data(), nullptr);
    });
    return 0;
}
