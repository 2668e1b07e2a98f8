// Editing pconfig.src images: the one line changed or added, every other byte
// kept, refusals in the reader's words, and every parameter read back.
#include "kit/config/pconfedit.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kit/config/pconfig.h"
#include "kit/core/message.h"
#include "tests/config/configtest.h"

using namespace hostkit;

namespace {

// A literal with its zero bytes.
template <size_t N>
std::string Raw(const char (&text)[N]) {
    return std::string(text, N - 1);
}

struct Outcome {
    int ok = 0;
    std::string image;
    std::string why;
    uint32_t line = 0;
    int added = 0;
    std::string value;
};

Outcome Edit(const std::string& image, const char* name, const std::string& value) {
    ConfigImageEdit edit{};
    char why[320] = "untouched";
    Outcome out;
    out.ok =
        EditConfigImage(image.data(), image.size(), name, value.c_str(), &edit, why, sizeof why);
    out.why = why;
    if (edit.Image) out.image.assign(edit.Image, edit.Size);
    out.line = edit.Line;
    out.added = edit.Added;
    out.value = edit.Value;
    FreeConfigImageEdit(&edit);
    return out;
}

std::vector<unsigned char> Read(const std::string& image, unsigned* defects = nullptr) {
    std::vector<unsigned char> bytes(sizeof(HostConfigBlock));
    HostConfigBlock* block = reinterpret_cast<HostConfigBlock*>(bytes.data());
    MessageCapture quiet;
    EXPECT_EQ(ReadHostConfigImage(image.data(), image.size(), block, defects, nullptr, nullptr), 1);
    return bytes;
}

const ConfigParameter& Row(const char* name) {
    int index = FindConfigParameter(name);
    EXPECT_GE(index, 0) << name;
    return ConfigParameterTable[static_cast<size_t>(index < 0 ? 0 : index)];
}

size_t FieldBytes(const ConfigParameter& row) { return row.Count * ConfigValueWidth(row.Type); }

// The edited image reads as the old one with the parameter's values taken
// from its line alone; the other parameters are byte for byte the same.
void ExpectReadsBack(const std::string& before, const std::string& after, const char* name,
                     const std::string& value) {
    const ConfigParameter& row = Row(name);
    std::vector<unsigned char> want = Read(before);
    std::vector<unsigned char> alone = Read(std::string(row.Name) + " = " + value + "\n");
    memcpy(want.data() + row.Field, alone.data() + row.Field, FieldBytes(row));
    EXPECT_EQ(Read(after), want) << name << " = " << value << "\n" << after;
}

struct EditCase {
    const char* what;
    std::string before;
    const char* name;
    std::string value;
    std::string after;
    uint32_t line;
    int added;
};

class ConfigEdit : public ConfigTest {
protected:
    void Expect(const std::vector<EditCase>& cases) {
        for (const EditCase& c : cases) {
            Outcome out = Edit(c.before, c.name, c.value);
            ASSERT_EQ(out.ok, 1) << c.what << ": " << out.why;
            EXPECT_EQ(out.why, "") << c.what;
            EXPECT_EQ(out.image, c.after) << c.what;
            EXPECT_EQ(out.line, c.line) << c.what;
            EXPECT_EQ(out.added, c.added) << c.what;
            ExpectReadsBack(c.before, out.image, c.name, c.value);
        }
    }
};

const std::string Eleven250 = "250, 250, 250, 250, 250, 250, 250, 250, 250, 250, 250";

TEST_F(ConfigEdit, ReplacesTheValueOfTheLineTheReaderTakes) {
    Expect({
        {"middle", "RecycleRate = 75\nScanRange = 300\nAllowHiss = Yes\n", "ScanRange", "250",
         "RecycleRate = 75\nScanRange = 250\nAllowHiss = Yes\n", 2, 0},
        {"last line without a line end", "RecycleRate = 75\nScanRange = 300", "ScanRange", "250",
         "RecycleRate = 75\nScanRange = 250", 2, 0},
        {"carriage returns", "RecycleRate = 75\r\nScanRange = 300\r\nAllowHiss = Yes\r\n",
         "scanrange", "250", "RecycleRate = 75\r\nScanRange = 250\r\nAllowHiss = Yes\r\n", 2, 0},
        {"first of two in the section", "ScanRange = 300\nRecycleRate = 1\nScanRange = 100\n",
         "ScanRange", "250", "ScanRange = 250\nRecycleRate = 1\nScanRange = 100\n", 1, 0},
        {"before any marker, repeated after ours", "ScanRange = 1\n% Korvan\nScanRange = 2\n",
         "ScanRange", "250", "ScanRange = 250\n% Korvan\nScanRange = 2\n", 1, 0},
        {"a defective first line is still the one taken", "ScanRange = many\nScanRange = 2\n",
         "ScanRange", "250", "ScanRange = 250\nScanRange = 2\n", 1, 0},
        {"a line without a value assigns nothing", "ScanRange =\nScanRange = 2\n", "ScanRange",
         "250", "ScanRange =\nScanRange = 250\n", 2, 0},
        {"other section first", "%other\nScanRange = 1\n%KORVAN\nScanRange = 2\n", "ScanRange",
         "250", "%other\nScanRange = 1\n%KORVAN\nScanRange = 250\n", 4, 0},
        {"bare marker keeps the state", "%other\n%\nScanRange = 1\n%korvan\n%\nScanRange = 2\n",
         "ScanRange", "250", "%other\n%\nScanRange = 1\n%korvan\n%\nScanRange = 250\n", 6, 0},
        {"name as spelled, spacing, trailing blanks", "  scanRANGE\t=\t300  \t\n", "ScanRange",
         "250", "  scanRANGE\t=\t250  \t\n", 1, 0},
        {"no blank after the sign", "ScanRange=300\n", "SCANRANGE", "250", "ScanRange=250\n", 1, 0},
        {"comment after a single value", "# head\nRecycleRate = 75   # percent\n# tail\n",
         "RecycleRate", "50", "# head\nRecycleRate = 50   # percent\n# tail\n", 2, 0},
        {"comment after one value for all: every value written", "ScanRange = 300, # light years\n",
         "ScanRange", "250", "ScanRange = " + Eleven250 + ", # light years\n", 1, 0},
        {"comment after every value", "AllowHiss = Yes #on\n", "AllowHiss", "no",
         "AllowHiss = No #on\n", 1, 0},
        {"a text takes its comment along", "GameName = Old one # x\n", "GameName", "New, one # y",
         "GameName = New, one # y\n", 1, 0},
        {"bytes after a zero byte stay", Raw("ScanRange = 300\0junk\nA = 1\n"), "ScanRange", "250",
         Raw("ScanRange = 250\0junk\nA = 1\n"), 1, 0},
    });
}

TEST_F(ConfigEdit, AddsOneLineAtTheEndOfTheSection) {
    Expect({
        {"empty file", "", "ScanRange", "250", "ScanRange = 250\n", 1, 1},
        {"only comments", "# none\n\n", "ScanRange", "250", "# none\n\nScanRange = 250\n", 3, 1},
        {"after the last assignment", "A = 1\nB = 2\n\n# end\n", "ScanRange", "250",
         "A = 1\nB = 2\nScanRange = 250\n\n# end\n", 3, 1},
        {"last line without a line end", "A = 1", "ScanRange", "250", "A = 1\nScanRange = 250\n", 2,
         1},
        {"carriage returns, last line without one", "# c\r\nA = 1", "ScanRange", "250",
         "# c\r\nA = 1\r\nScanRange = 250\r\n", 3, 1},
        {"before another section", "A = 1\n\n%other\nScanRange = 9\n", "ScanRange", "250",
         "A = 1\nScanRange = 250\n\n%other\nScanRange = 9\n", 2, 1},
        {"in our section after another", "%other\nScanRange = 9\n% korvan host\nA = 1\n",
         "ScanRange", "250", "%other\nScanRange = 9\n% korvan host\nA = 1\nScanRange = 250\n", 5,
         1},
        {"right after our marker", "%other\nScanRange = 9\n%korvan\n# ours\n", "ScanRange", "250",
         "%other\nScanRange = 9\n%korvan\nScanRange = 250\n# ours\n", 4, 1},
        {"the last of our sections", "A = 1\n%other\nB = 2\n%korvan\nC = 3\n%other\nD = 4\n",
         "ScanRange", "250",
         "A = 1\n%other\nB = 2\n%korvan\nC = 3\nScanRange = 250\n%other\nD = 4\n", 6, 1},
        {"nothing of ours but the lines before a marker", "# top\n%other\nScanRange = 9\n",
         "ScanRange", "250", "# top\nScanRange = 250\n%other\nScanRange = 9\n", 2, 1},
    });
}

TEST_F(ConfigEdit, WritesValuesAsTheReaderReadsThem) {
    struct Case {
        const char* name;
        std::string value;
        std::string written;
    };
    const std::vector<Case> cases = {
        {"RecycleRate", "0x64", "100"},
        {"RecycleRate", "010", "8"},
        {"WrmMassAdd", " -0x10 ", "-16"},
        {"AllowMinefields", "y", "Yes"},
        {"AllowMinefields", "FALSE", "No"},
        {"Language", "est", "Estonian"},
        {"Language", "en,g f s i d r es en g f s",
         "English, German, French, Spanish, Italian, "
         "Dutch, Russian, Estonian, English, German, "
         "French, Spanish"},
        {"ScoringMethod", "c", "Compatible"},
        {"GroundKillFactor", "1 2\t3,,4 5 6 7 8 9 10 11", "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11"},
        {"GroundKillFactor", "7,7,7,7,7,7,7,7,7,7,7", "7"},
        {"PlayerRace", "5", "5"},
        {"WraparoundRectangle", "0 10 2000 10000", "0, 10, 2000, 10000"},
        {"AntiCloakImmunity", "yes", "Yes"},
        {"SBQBuildChangePenalty", "-2147483647", "-2147483647"},
        {"RecycleRate", "5 # note", "5"},
        {"GameName", "  A, B # c  ", "A, B # c"},
    };
    for (const Case& c : cases) {
        const std::string before = "# x\n" + std::string(c.name) + " = 1\n";
        Outcome out = Edit(before, c.name, c.value);
        ASSERT_EQ(out.ok, 1) << c.name << " " << c.value << ": " << out.why;
        EXPECT_EQ(out.value, c.written) << c.name;
        EXPECT_EQ(out.image, "# x\n" + std::string(c.name) + " = " + c.written + "\n") << c.name;
        ExpectReadsBack(before, out.image, c.name, c.value);
    }
}

TEST_F(ConfigEdit, RefusesWhatTheReaderRefusesAndChangesNothing) {
    struct Case {
        const char* name;
        std::string value;
        std::string why;
    };
    const std::string longName(31, 'x');
    const std::vector<Case> cases = {
        {"RecycleRate", "101", "the value for 'RecycleRate' is outside 0 to 100"},
        {"WrmMassAdd", "-10001", "the value for 'WrmMassAdd' is outside -10000 to 10000"},
        {"RecycleRate", "70000", "illegal 16-bit unsigned quantity '70000'"},
        {"RecycleRate", "-1", "illegal 16-bit unsigned quantity '-1'"},
        {"WrmMassAdd", "-32768", "illegal 16-bit signed quantity '-32768'"},
        {"RecycleRate", "08", "illegal numeric value '08'"},
        {"RecycleRate", "5#", "illegal numeric value '5#'"},
        {"GroundKillFactor", "1,2", "not enough elements in assignment"},
        {"WraparoundRectangle", "1 2 3", "not enough elements in assignment"},
        {"GroundKillFactor", "1 2 3 4 5 6 7 8 9 10 11 12", "extraneous data beyond assignment"},
        {"AllowHiss", "on", "illegal boolean parameter 'on'"},
        {"AllowHiss", "1", "illegal boolean parameter '1'"},
        {"AllowHiss", "Yes#comment", "illegal boolean parameter 'Yes#comment'"},
        {"Language", "e", "illegal language 'e'"},
        {"ScoringMethod", "most", "illegal scoring method 'most'"},
        {"RaceTaxRate", "5", "the 'RaceTaxRate' parameter is obsolete"},
        {"NoSuchParameter", "5", "Parameter 'NoSuchParameter' is not recognized"},
        {"Scan", "5", "Parameter 'Scan' is not recognized"},
        {"GameName", longName + "y", "assignment to 'GameName' exceeds string length"},
        {"GameName", "two\nlines", "the value for 'GameName' holds a line end"},
        {"GameName", "cr\r", "the value for 'GameName' holds a line end"},
        {"ScanRange", " \t ", "no value given for 'ScanRange'"},
        {"GameName", std::string(250, 'z'),
         "the value for 'GameName' is longer than a line of the file holds"},
    };
    const std::string before = "RecycleRate = 75\nGameName = g\n";
    for (const Case& c : cases) {
        MessageCapture console;
        Outcome out = Edit(before, c.name, c.value);
        EXPECT_EQ(out.ok, 0) << c.name << " " << c.value;
        EXPECT_EQ(out.image, "") << c.name << " " << c.value;
        EXPECT_EQ(out.why, "pconfig.src: " + c.why) << c.name << " " << c.value;
        size_t length = 0;
        EXPECT_STREQ(console.Text(&length), "") << c.name << " " << c.value;
    }
    // A text of exactly the field's room is taken whole.
    EXPECT_EQ(Edit(before, "GameName", longName).ok, 1);
}

TEST_F(ConfigEdit, RefusesLinesTheReaderWouldCutInPieces) {
    const std::string padded = "ScanRange" + std::string(230, ' ') + "= 1\n";
    Outcome out = Edit(padded, "ScanRange", "1 2 3 4 5 6 7 8 9 10 11");
    EXPECT_EQ(out.ok, 0);
    EXPECT_EQ(out.why,
              "pconfig.src: the line setting 'ScanRange' would be longer than 254 "
              "characters");
    // The same line takes a short value, and one that fills it to the limit.
    EXPECT_EQ(Edit(padded, "ScanRange", "2").ok, 1);
    const std::string full = "ScanRange" + std::string(242, ' ') + "= 1\n";  // 254 before "\n"
    out = Edit(full, "ScanRange", "7");
    EXPECT_EQ(out.ok, 1) << out.why;
    EXPECT_EQ(out.image, "ScanRange" + std::string(242, ' ') + "= 7\n");
    out = Edit(full, "ScanRange", "17");
    EXPECT_EQ(out.ok, 0);
    EXPECT_EQ(out.why,
              "pconfig.src: the line setting 'ScanRange' would be longer than 254 "
              "characters");

    // One value and a comment cannot share a line: every value is written.
    out = Edit("ScanRange" + std::string(200, ' ') + "= 300 # c\n", "ScanRange", "250");
    EXPECT_EQ(out.ok, 0);
    EXPECT_EQ(out.why,
              "pconfig.src: the line setting 'ScanRange' would be longer than 254 "
              "characters");

    const std::string tooLong = "ScanRange = 1" + std::string(300, ' ') + "\nA = 1\n";
    out = Edit(tooLong, "ScanRange", "2");
    EXPECT_EQ(out.ok, 0);
    EXPECT_EQ(out.why, "pconfig.src: line 1, which sets 'ScanRange', is too long to edit in place");
    // An assignment the reader finds in the second piece of a long comment.
    const std::string hidden = "#" + std::string(253, '-') + "ScanRange = 5\n";
    out = Edit(hidden, "ScanRange", "2");
    EXPECT_EQ(out.ok, 0);
    EXPECT_EQ(out.why, "pconfig.src: line 2, which sets 'ScanRange', is too long to edit in place");
    // A marker in the second piece of the section's last line: a line added
    // after it would be another host's, and the read-back refuses it.
    for (const char* value : {"2", "300"}) {
        out = Edit("RecycleRate = 5" + std::string(239, ' ') + "%other\n", "ScanRange", value);
        EXPECT_EQ(out.ok, 0) << value;
        EXPECT_EQ(out.why,
                  "pconfig.src: 'ScanRange' cannot be written so that the file reads back as set")
            << value;
    }
}

TEST_F(ConfigEdit, LeavesTheLoadedConfigurationAlone) {
    game.WriteText("pconfig.src", "ScanRange = 17\nAllowHiss = No\n");
    LoadHostConfig();
    std::vector<unsigned char> loaded(sizeof(HostConfigBlock));
    memcpy(loaded.data(), HostConfig, loaded.size());
    std::vector<int> set;
    for (int i = 0; i < ConfigParameterCount; ++i) set.push_back(IsConfigParameterSet(i));

    EXPECT_EQ(Edit("RecycleRate = 3\n", "RecycleRate", "4").ok, 1);
    EXPECT_EQ(Edit("RecycleRate = 3\n", "RecycleRate", "400").ok, 0);
    char value[64];
    EXPECT_EQ(
        ReadConfigImageValue("ScanRange = 1\n", 14, "ScanRange", value, sizeof value, nullptr, 0),
        1);

    EXPECT_EQ(memcmp(loaded.data(), HostConfig, loaded.size()), 0);
    for (int i = 0; i < ConfigParameterCount; ++i)
        EXPECT_EQ(IsConfigParameterSet(i), set[static_cast<size_t>(i)]) << i;
}

TEST_F(ConfigEdit, TheImageReaderReadsAsTheLoader) {
    const std::string text =
        "# settings\r\nscanrange = 5\r\n%other\r\nScanRange = x\r\nnot an assignment\r\n"
        "% KORVAN\r\nGameName = a=b\r\nAllowHiss = n # c\r\nRecycleRate = 999\r\nLanguage = ge";
    game.WriteText("pconfig.src", text);
    MessageCapture console;
    unsigned loaderDefects = LoadHostConfigReporting([](void*, unsigned, const char*) {}, nullptr);
    unsigned defects = 0;
    std::vector<unsigned char> block = Read(text, &defects);
    EXPECT_EQ(defects, loaderDefects);
    EXPECT_EQ(defects, 1u);
    EXPECT_EQ(memcmp(block.data(), HostConfig, block.size()), 0);
}

bool IsObsolete(const ConfigParameter& row) {
    return !strcmp(row.Name, "RaceTaxRate") || !strncmp(row.Name, "ColonialFighterSweep", 20);
}

// Files the property runs over: every parameter in table order, and the same
// with line ends, case, comments and sections varied.
std::vector<std::string> SampleFiles() {
    std::string plain, mixed;
    int n = 0;
    for (const ConfigParameter& row : ConfigParameterTable) {
        if (IsObsolete(row)) continue;
        plain += std::string(row.Name) + " = " + row.DefaultText + "\n";
        if (++n % 3 == 0) continue;  // the rest come from the defaults
        std::string name = row.Name;
        if (n % 5 == 1)
            for (char& c : name) c = FoldCase(c);
        mixed += (n % 4 == 0 ? "  " : "") + name + (n % 2 ? "=" : " = ") + row.DefaultText +
                 (row.Type != CONFIG_STRING && n % 7 == 2 ? "  # why" : "") + "\r\n";
        if (n % 50 == 10) mixed += "%other\r\nScanRange = junk\r\n\r\n%korvan\r\n";
        if (n % 30 == 3) mixed += "# a comment\r\n\r\n";
    }
    mixed.resize(mixed.size() - 2);  // the last line without its line end
    return {"", plain, mixed, "%other\nScanRange = 1\n%korvan\n# ours\n%other\nA = 1\n"};
}

// A valid value unlike the default: the range's ends alternating, the other
// keyword, another language.
std::string AnotherValue(const ConfigParameter& row) {
    std::string text;
    for (uint32_t i = 0; i < (row.Type == CONFIG_STRING ? 1 : row.Count); ++i) {
        if (i) text += ", ";
        switch (row.Type) {
            case CONFIG_BOOL:
                text += (i % 2 == 0) == (row.DefaultText[0] == 'T' || row.DefaultText[0] == 'Y')
                            ? "No"
                            : "Yes";
                break;
            case CONFIG_LANGUAGE: text += i % 2 ? "Estonian" : "German"; break;
            case CONFIG_SCORING: text += row.DefaultText[0] == 'N' ? "Compatible" : "None"; break;
            case CONFIG_STRING: text += "Another, # game"; break;
            default: {
                long high = row.Maximum, low = row.Minimum;
                long first = std::to_string(high) == row.DefaultText ? low : high;
                text += std::to_string(i % 2 ? (first == high ? low : high) : first);
            }
        }
    }
    return text;
}

TEST_F(ConfigEdit, EveryParameterReadsBackInEveryFile) {
    int edits = 0;
    for (const std::string& file : SampleFiles()) {
        for (const ConfigParameter& row : ConfigParameterTable) {
            if (IsObsolete(row)) {
                EXPECT_EQ(Edit(file, row.Name, row.DefaultText).ok, 0) << row.Name;
                continue;
            }
            const std::string another = AnotherValue(row);
            for (const std::string& value : {std::string(row.DefaultText), another}) {
                Outcome out = Edit(file, row.Name, value);
                ASSERT_EQ(out.ok, 1) << row.Name << " = " << value << ": " << out.why;
                ++edits;
                ExpectReadsBack(file, out.image, row.Name, value);
                if (value == another) {
                    EXPECT_EQ(out.value, another) << row.Name;
                }
                // Everything but the one line is the old file.
                const std::string& a = file;
                const std::string& b = out.image;
                size_t head = 0;
                while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
                size_t tail = 0;
                while (tail < a.size() - head && tail < b.size() - head &&
                       a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
                    ++tail;
                std::string removed = a.substr(head, a.size() - head - tail);
                std::string inserted = b.substr(head, b.size() - head - tail);
                EXPECT_EQ(removed.find('\n'), std::string::npos) << row.Name;
                EXPECT_LE(std::count(inserted.begin(), inserted.end(), '\n'), out.added ? 2 : 0)
                    << row.Name;
                char back[512];
                ASSERT_EQ(ReadConfigImageValue(out.image.data(), out.image.size(), row.Name, back,
                                               sizeof back, nullptr, 0),
                          1);
                if (value == another) {
                    EXPECT_EQ(back, another) << row.Name;
                }
                // The edit of the edited file to the same value changes nothing.
                Outcome again = Edit(out.image, row.Name, value);
                EXPECT_EQ(again.image, out.image) << row.Name;
                EXPECT_EQ(again.added, 0) << row.Name;
                EXPECT_EQ(again.line, out.line) << row.Name;
            }
        }
    }
    EXPECT_EQ(edits, 4 * 2 * (ConfigParameterCount - 3));
}

TEST_F(ConfigEdit, ReadsAValueBack) {
    char value[256];
    char why[128];
    const std::string text = "ScanRange = 1 2 3 4 5 6 7 8 9 10 11\nAllowHiss = n\n";
    ASSERT_EQ(ReadConfigImageValue(text.data(), text.size(), "scanrange", value, sizeof value, why,
                                   sizeof why),
              1);
    EXPECT_STREQ(value, "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11");
    ASSERT_EQ(ReadConfigImageValue(text.data(), text.size(), "AllowHiss", value, sizeof value, why,
                                   sizeof why),
              1);
    EXPECT_STREQ(value, "No");
    ASSERT_EQ(ReadConfigImageValue(text.data(), text.size(), "MineDecayRate", value, sizeof value,
                                   why, sizeof why),
              1);
    EXPECT_STREQ(value, "5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5");
    EXPECT_EQ(ReadConfigImageValue(text.data(), text.size(), "Nope", value, sizeof value, why,
                                   sizeof why),
              0);
    EXPECT_STREQ(why, "pconfig.src: Parameter 'Nope' is not recognized");
}

}  // namespace
