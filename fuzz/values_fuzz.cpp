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
        switch (row->type) {
            case ConfigBool: ParseBoolValue(row, value.data()); break;
            case ConfigLanguage: ParseLanguageValue(row, value.data()); break;
            case ConfigScoring: ParseScoringValue(row, value.data()); break;
            case ConfigString:
                ParseStringValue(row, value.data());
                if (memchr(reinterpret_cast<const char*>(HostConfig) + row->field, 0, row->count) ==
                    nullptr)
                    __builtin_trap();
                break;
            default: ParseNumberValue(row, value.data()); break;
        }
        // Through the dispatcher too, with the name as a file would spell it.
        std::string again(reinterpret_cast<const char*>(data + 2), size - 2);
        again = again.c_str();
        AssignConfigParameter(row->name, again.data(), nullptr);
    });
    return 0;
}
