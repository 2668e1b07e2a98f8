// The defaults and the lookup of parameter names, checked over the whole
// table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/config/configtest.h"

using namespace hostkit;

namespace {

// Checks the defaults, the name lookup and the once-only rule on each row of the parameter table
// instead of on samples. The first test parses the default texts into a cleared HostConfig and
// compares the whole block with what an empty file gives. The others write small files and let a
// child process load them, since a refused line ends the process with status 255; there the
// printed messages are compared word for word.
bool IsObsoleteRow(const std::string& name) {
    return name == "RaceTaxRate" || name == "ColonialFighterSweepRate" ||
           name == "ColonialFighterSweepRange";
}

std::string Recased(const std::string& name, bool upper) {
    std::string s = name;
    for (char& c : s) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

std::vector<unsigned char> BlockBytes() {
    const auto* p = reinterpret_cast<const unsigned char*>(HostConfig);
    return std::vector<unsigned char>(p, p + sizeof(HostConfigBlock));
}

int ParseAsItsType(const ConfigParameter& row, char* value) {
    switch (row.Type) {
        case CONFIG_BOOL: return ParseBoolValue(&row, value);
        case CONFIG_LANGUAGE: return ParseLanguageValue(&row, value);
        case CONFIG_SCORING: return ParseScoringValue(&row, value);
        case CONFIG_STRING: return ParseStringValue(&row, value);
        default: return ParseNumberValue(&row, value);
    }
}

TEST_F(ConfigTest, DefaultsGiveEveryRowItsOwnDefaultText) {
    Load("");
    const std::vector<unsigned char> defaults = BlockBytes();
    memset(HostConfig, 0, sizeof(HostConfigBlock));
    for (const ConfigParameter& row : ConfigParameterTable) {
        std::string text = row.DefaultText;
        EXPECT_EQ(ParseAsItsType(row, text.data()), 1) << row.Name;
    }
    EXPECT_EQ(BlockBytes(), defaults);
}

TEST_F(ConfigTest, EveryRowIsFoundAndCountsAsAssignedOnce) {
    // The second assignment of any row is refused, naming that row as the
    // table spells it; obsolete rows are refused at the first.
    for (const ConfigParameter& row : ConfigParameterTable) {
        std::string name = row.Name;
        std::string twice = Recased(name, false) + " = " + row.DefaultText + "\n" +
                            Recased(name, true) + " = " + row.DefaultText + "\n";
        ChildResult r = LoadInChild(twice);
        EXPECT_EQ(r.status, 255) << name;
        std::string want =
            IsObsoleteRow(name)
                ? ConfigError("the '" + name + "' parameter is obsolete") + ParameterError(1)
                : ConfigError("Parameter '" + name + "' is being assigned twice") +
                      ParameterError(2);
        EXPECT_EQ(r.out, want) << name;
    }
}

TEST_F(ConfigTest, NamesThatOnlyResembleARowAreNotRecognized) {
    for (const char* name :
         {"ScanRang", "ScanRangeX", "Scan Range", "ScanRange1", "cANrANGE", "RecycleRat"}) {
        ChildResult r = LoadInChild(std::string(name) + " = 5\n");
        EXPECT_EQ(r.status, 255) << name;
        EXPECT_EQ(r.out, ConfigError("Parameter '" + std::string(name) + "' is not recognized") +
                             ParameterError(1))
            << name;
    }
}

}  // namespace
