// The value parsers and the keyword matcher, one table per parser: each row is
// a line of pconfig.src and the values it stores or the messages it ends with.
#include "kit/config/pconfig.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/config/configtest.h"

using namespace hostkit;

namespace {

// Drives the parsers through whole pconfig.src lines and compares either the values left in
// HostConfig or the exact text printed before the load gives up. Accepted lines are mostly loaded
// in the test's own process, so that the block can be read afterwards; refused ones run in a
// child, because a refusal ends the process with status 255. MatchKeyword, GetPlayerRace and
// FormatConfigValue are called directly, the last two on a block that a load has filled. Rows
// built by hand show which mismatches of row, parser and block end in an assertion.
struct StoreCase {
    std::string line;
    const char* name;
    std::function<std::vector<long>()> read;
    std::vector<long> want;
};

// Empty messages mean that the value was read but fell outside the row's range: then the parameter
// error is all that gets printed.
struct RefuseCase {
    std::string line;
    std::string messages;  // printed before the parameter error of line 1
};

class ValueParsers : public ConfigTest {
protected:
    // Each line is loaded as a file of its own, so the next case can assign the same parameter
    // again without being refused as a second assignment. MEMBER supplies both the name and the
    // reader, which is why a case lists three items for four fields.
    void ExpectStored(const std::vector<StoreCase>& cases) {
        for (const StoreCase& c : cases) {
            Load(c.line + "\n");
            EXPECT_EQ(c.read(), c.want) << c.line;
        }
    }
    void ExpectRefused(const std::vector<RefuseCase>& cases) {
        for (const RefuseCase& c : cases) {
            ChildResult r = LoadInChild(c.line + "\n");
            EXPECT_EQ(r.status, 255) << c.line;
            EXPECT_EQ(r.out, c.messages + ParameterError(1)) << c.line;
        }
    }
};

std::vector<long> Repeat(size_t n, long value) { return std::vector<long>(n, value); }

// Commas, blanks and tabs all separate values and a run of them counts as one, so 9,,8 is two
// values. One number alone fills the whole array, be it 11, 8 or 4 long. Prefixes work as in C:
// 0x64 is 100 and 010 is octal 8. A # that stands by itself after the last value starts a comment.
TEST_F(ValueParsers, NumbersStored) {
    ExpectStored({
        {"ScanRange = 300", MEMBER(ScanRange), AllPlayers(300)},
        {"GroundKillFactor = 1,2,3,4,5,6,7,8,9,10,11", MEMBER(GroundKillFactor),
         PerPlayer({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})},
        {"GroundKillFactor = 11 10\t9,,8 , 7,\t,6 5 4 3 2 1", MEMBER(GroundKillFactor),
         PerPlayer({11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1})},
        {"PlayerRace = 5", MEMBER(PlayerRace), AllPlayers(5)},
        {"PlayerRace = 12,11,10,9,8,7,6,5,4,3,2", MEMBER(PlayerRace),
         PerPlayer({12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2})},
        {"WraparoundRectangle = 1000", MEMBER(WraparoundRectangle), Repeat(4, 1000)},
        {"WraparoundRectangle = 0, 10, 2000, 10000",
         MEMBER(WraparoundRectangle),
         {0, 10, 2000, 10000}},
        {"LargeMeteorOreRanges = 9", MEMBER(LargeMeteorOreRanges), Repeat(8, 9)},
        {"MeteorShowerOreRanges = 1 2 3 4 5 6 7 32767",
         MEMBER(MeteorShowerOreRanges),
         {1, 2, 3, 4, 5, 6, 7, 32767}},
        {"RecycleRate = 0x64", MEMBER(RecycleRate), {100}},
        {"RecycleRate = 0X1f", MEMBER(RecycleRate), {31}},
        {"RecycleRate = 010", MEMBER(RecycleRate), {8}},
        {"RecycleRate = 0", MEMBER(RecycleRate), {0}},
        {"RecycleRate = +7", MEMBER(RecycleRate), {7}},
        {"RecycleRate = 5 # comment", MEMBER(RecycleRate), {5}},
        {"RecycleRate = 5,#", MEMBER(RecycleRate), {5}},
        {"WrmMassAdd = -10000", MEMBER(WrmMassAdd), {-10000}},
        {"WrmStabilityAddX10 = -0x10", MEMBER(WrmStabilityAddX10), {-16}},
        {"ExtraFighterBays = -20", MEMBER(ExtraFighterBays), AllPlayers(-20)},
        {"SBQBuildChangePenalty = -2147483647", MEMBER(SBQBuildChangePenalty),
         AllPlayers(-2147483647)},
        // Saturates to the 32-bit maximum, which the range allows.
        {"SBQBuildChangePenalty = 0x80000000", MEMBER(SBQBuildChangePenalty),
         AllPlayers(2147483647)},
        {"MaxPlanetaryIncome = 2147483647", MEMBER(MaxPlanetaryIncome), {2147483647}},
        {"StandoffDistance = 60000", MEMBER(StandoffDistance), {60000}},
        {"TerraformRate = 100", MEMBER(TerraformRate), AllPlayers(100)},
    });
}

// Three checks decide the message: the text must be a number, it must fit the width of the member,
// and it must lie in the row's range, which is refused without a message of its own. For
// RecycleRate, 5x fails the first, 70000 the second and 101 the third. Clamping to 32 bits comes
// before the width check, so 99999999999 is reported as 2147483647.
TEST_F(ValueParsers, NumbersRefused) {
    const std::string eleven = "GroundKillFactor = 1,2,3,4,5,6,7,8,9,10,11";
    const std::string notEnough = ConfigError("not enough elements in assignment");
    const std::string extraneous = ConfigError("extraneous data beyond assignment");
    ExpectRefused({
        {"RecycleRate = 101", ""},
        {"WrmMassAdd = -10001", ""},
        {"SBQBuildChangePenalty = -2147483648", ""},
        {"TorpFiringRange = 99999999999", ""},
        {"StandoffDistance = 2999", ""},
        {"TerraformRate = 0", ""},
        {"RecycleRate = 08", ConfigError("illegal numeric value '08'")},
        {"RecycleRate = 5x", ConfigError("illegal numeric value '5x'")},
        {"RecycleRate = 5#c", ConfigError("illegal numeric value '5#c'")},
        {"RecycleRate = 0x", ConfigError("illegal numeric value '0x'")},
        {"RecycleRate = -", ConfigError("illegal numeric value '-'")},
        {"RecycleRate = 1.5", ConfigError("illegal numeric value '1.5'")},
        {"GroundKillFactor = 1,2,x3", ConfigError("illegal numeric value 'x3'")},
        {"RecycleRate = 70000", ConfigError("illegal 16-bit unsigned quantity '70000'")},
        {"RecycleRate = -1", ConfigError("illegal 16-bit unsigned quantity '-1'")},
        {"RecycleRate = 99999999999", ConfigError("illegal 16-bit unsigned quantity '2147483647'")},
        {"RecycleRate = 0xFFFFFFFFFFFFFFFFFFFF",
         ConfigError("illegal 16-bit unsigned quantity '2147483647'")},
        {"RecycleRate = -99999999999",
         ConfigError("illegal 16-bit unsigned quantity '-2147483648'")},
        {"WrmMassAdd = -32768", ConfigError("illegal 16-bit signed quantity '-32768'")},
        {"WrmMassAdd = 32768", ConfigError("illegal 16-bit signed quantity '32768'")},
        {"RecycleRate = ,,", notEnough},
        {"GroundKillFactor = 1,2", notEnough},
        {"WraparoundRectangle = 1,2,3", notEnough},
        {"RecycleRate = 5 6", extraneous},
        {eleven + ",12", extraneous},
        // A comment may follow only the last value: here it stands for the second.
        {"WraparoundRectangle = 1 # all four", ConfigError("illegal numeric value '#'")},
    });
}

TEST_F(ValueParsers, BooleansStored) {
    ExpectStored({
        {"AllowMinefields = y", MEMBER(AllowMinefields), {1}},
        {"AllowMinefields = YES", MEMBER(AllowMinefields), {1}},
        {"AllowMinefields = tr", MEMBER(AllowMinefields), {1}},
        {"AllowMinefields = True", MEMBER(AllowMinefields), {1}},
        {"AllowMinefields = f", MEMBER(AllowMinefields), {0}},
        {"AllowMinefields = fAlSe", MEMBER(AllowMinefields), {0}},
        {"AllowMinefields = n", MEMBER(AllowMinefields), {0}},
        {"AllowMinefields = Yes # comment", MEMBER(AllowMinefields), {1}},
        {"AntiCloakImmunity = yes", MEMBER(AntiCloakImmunity), AllPlayers(1)},
        {"AntiCloakImmunity = y,n,y,n,y,n,y,n,y,n,t", MEMBER(AntiCloakImmunity),
         PerPlayer({1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1})},
    });
}

// Digits are not booleans, and a word longer than its keyword, like yess, is no match. The # must
// be separated from the word to start a comment, so Yes#comment is taken as one word. In a player
// array, yes # all is refused because the # is read as the value of player 2.
TEST_F(ValueParsers, BooleansRefused) {
    const std::string notEnough = ConfigError("not enough elements in assignment");
    ExpectRefused({
        {"AllowMinefields = 1", ConfigError("illegal boolean parameter '1'")},
        {"AllowMinefields = on", ConfigError("illegal boolean parameter 'on'")},
        {"AllowMinefields = yess", ConfigError("illegal boolean parameter 'yess'")},
        {"AllowMinefields = Yes#comment", ConfigError("illegal boolean parameter 'Yes#comment'")},
        {"AllowMinefields = yes no", ConfigError("extraneous data beyond assignment")},
        {"AllowMinefields = ,", notEnough},
        {"AntiCloakImmunity = yes,no", notEnough},
        {"AntiCloakImmunity = yes # all", ConfigError("illegal boolean parameter '#'")},
        {"AntiCloakImmunity = y,y,y,y,y,y,y,y,y,y,y,y",
         ConfigError("extraneous data beyond assignment")},
    });
}

// The stored number is the position of the word in the list of languages, counted from 0: g gives
// 1 and est gives 7. There are 12 elements, one more than there are players, and a single word
// fills them all.
TEST_F(ValueParsers, LanguagesStored) {
    ExpectStored({
        {"Language = en", MEMBER(Language), Repeat(12, 0)},
        {"Language = est", MEMBER(Language), Repeat(12, 7)},
        {"Language = g", MEMBER(Language), Repeat(12, 1)},
        {"Language = en,g,f,s,i,d,r,es,ENGLISH,German,french,Spanish",
         MEMBER(Language),
         {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3}},
    });
}

TEST_F(ValueParsers, LanguagesRefused) {
    ExpectRefused({
        {"Language = e", ConfigError("illegal language 'e'")},
        {"Language = english,klingon", ConfigError("illegal language 'klingon'")},
        {"Language = en,g", ConfigError("not enough elements in assignment")},
        {"Language = en,en,en,en,en,en,en,en,en,en,en,en,en",
         ConfigError("extraneous data beyond assignment")},
    });
}

TEST_F(ValueParsers, ScoringStoredAndRefused) {
    ExpectStored({
        {"ScoringMethod = c", MEMBER(ScoringMethod), {1}},
        {"ScoringMethod = none", MEMBER(ScoringMethod), {0}},
        {"ScoringMethod = COMPATIBLE # old", MEMBER(ScoringMethod), {1}},
    });
    ExpectRefused({
        {"ScoringMethod = x", ConfigError("illegal scoring method 'x'")},
        {"ScoringMethod = none compatible", ConfigError("extraneous data beyond assignment")},
        {"ScoringMethod = ,", ConfigError("not enough elements in assignment")},
    });
}

// A string takes everything after the first equals sign, so further equals signs, commas and #
// belong to it. Blanks and tabs around the value are dropped, as is the line end with its carriage
// return, while the two blanks inside stay.
TEST_F(ValueParsers, StringsKeepTheWholeValue) {
    struct Case {
        std::string line;
        std::string stored;
    };
    const Case cases[] = {
        {"GameName = Alpha, Beta # comment", "Alpha, Beta # comment"},
        {"GameName = a=b = c", "a=b = c"},
        {"GameName =   Two  blanks\t ", "Two  blanks"},
        {"GameName = " + std::string(31, 'q'), std::string(31, 'q')},
    };
    for (const Case& c : cases) {
        ChildResult r = RunIsolated([&] {
            game.WriteText("pconfig.src", c.line + "\r\n");
            LoadHostConfig();
            fwrite(HostConfig->GameName, 1, sizeof HostConfig->GameName, stdout);
        });
        EXPECT_EQ(r.status, 0) << c.line;
        // The longest text that fits has 31 characters and leaves one zero byte; a=b = c has 7 and
        // is followed by 25.
        EXPECT_EQ(r.out, c.stored + std::string(32 - c.stored.size(), '\0')) << c.line;
    }
}

TEST_F(ValueParsers, OverlongStringIsCutWithAWarning) {
    std::string forty = "0123456789012345678901234567890123456789";
    // The second line shows that loading goes on after the warning: the status is 0 and no
    // parameter error follows.
    ChildResult r = LoadInChild("GameName = " + forty + "\nRecycleRate = 1\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Warning: pconfig.src: assignment to 'GameName' exceeds string length\r\n");
    Load("gamename = " + forty + "\n");
    EXPECT_EQ(std::string(HostConfig->GameName, 32), forty.substr(0, 31) + '\0');
}

// A word matches if it is a prefix of a keyword, ignoring case, and covers at least the letters
// before the keyword's first lower-case one. So y is enough for Yes, EStonian needs es, and ABC,
// which has no lower-case letter, needs all three. The result is the position in the list, counted
// from 0, or -1.
TEST(MatchKeyword, AbbreviationsDownToTheFirstLowerCaseLetter) {
    const char* boolWords = "False True No Yes";
    const char* languages = "ENglish German French Spanish Italian Dutch Russian EStonian";
    struct Case {
        const char* word;
        const char* list;
        int want;
    };
    // The empty word follows the same rule: it matches lower, where no letter is required, but
    // nothing in the boolean list. Two blanks in a row enclose an empty keyword, which is why the
    // empty word is found at position 1 between A and B.
    const Case cases[] = {
        {"f", boolWords, 0},
        {"FALSE", boolWords, 0},
        {"tRu", boolWords, 1},
        {"n", boolWords, 2},
        {"no", boolWords, 2},
        {"Y", boolWords, 3},
        {"yes", boolWords, 3},
        {"yess", boolWords, -1},
        {"", boolWords, -1},
        {"on", boolWords, -1},
        {"x", boolWords, -1},
        {"en", languages, 0},
        {"english", languages, 0},
        {"e", languages, -1},
        {"es", languages, 7},
        {"eston", languages, 7},
        {"d", languages, 5},
        {"Ru", languages, 6},
        {"englishx", languages, -1},
        {"ABC", "ABC", 0},
        {"AB", "ABC", -1},
        {"abc", "XY ABC", 1},
        {"a", "", -1},
        {"", "lower", 0},
        {"", "A  B", 1},
        {"b", "A\tB", 1},
        {"NONE", "None Compatible", 0},
        {"c", "None Compatible", 1},
        {"Ab", "AbCd", 0},
        {"abc", "AbCd", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchKeyword(c.word, c.list), c.want) << c.word << " in " << c.list;
}

// The races are shifted against the player numbers, so a lookup that returned the player itself
// would fail: player 1 has race 3 and player 11 race 1. The 0 for other numbers cannot be mistaken
// for a race, because the range of PlayerRace starts at 1.
TEST_F(ConfigTest, PlayerRaceOfPlayersOneToElevenOnly) {
    Load("PlayerRace = 3,4,5,6,7,8,9,10,11,12,1\n");
    EXPECT_EQ(GetPlayerRace(1), 3);
    EXPECT_EQ(GetPlayerRace(10), 12);
    EXPECT_EQ(GetPlayerRace(11), 1);
    for (uint16_t outside : NumberList{0, 12, 13, 500, 65535})
        EXPECT_EQ(GetPlayerRace(outside), 0) << outside;
}

}  // namespace

namespace {

TEST_F(ConfigTest, RowsOutsideTheBlockOrOfAnotherTypeAreFaults) {
    char value[] = "1";
    const uint32_t size = sizeof(HostConfigBlock);
    const ConfigParameter pastTheEnd = {"Wild", size - 2, CONFIG_UINT16, 2, "1", 0, 0, 10};
    const ConfigParameter hugeCount = {"Wild", 0, CONFIG_INT32, 0x40000000u, "1", 0, 0, 10};
    const ConfigParameter noValues = {"Wild", 0, CONFIG_STRING, 0, "", 0, 0, 0};
    const ConfigParameter boolRow = {"Wild", 0, CONFIG_BOOL, 1, "1", 0, 0, 10};
    const ConfigParameter badType = {"Wild", 0, 9, 1, "1", 0, 0, 10};
    for (auto body : std::vector<std::function<void()>>{
             [&] { ParseNumberValue(&pastTheEnd, value); },
             [&] { ParseNumberValue(&hugeCount, value); },
             [&] { ParseStringValue(&noValues, value); },
             [&] { ParseNumberValue(&boolRow, value); },
             [&] { ParseBoolValue(&badType, value); },
             [&] { ParseNumberValue(nullptr, value); },
             [] { MatchKeyword(nullptr, "Yes"); },
         }) {
        ChildResult r = RunIsolated(body);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out.rfind("Error: Assertion failed! File: pconfig.cpp  Line: ", 0), 0u)
            << r.out;
    }
}

}  // namespace

namespace {

int RowOf(const char* name) {
    for (int i = 0; i < ConfigParameterCount; ++i)
        if (strcmp(ConfigParameterTable[static_cast<size_t>(i)].Name, name) == 0) return i;
    ADD_FAILURE() << name;
    return -1;
}

// Each kind of value as pconfig.src would write it.
TEST_F(ConfigTest, ValuesAreFormattedAsTheFileWritesThem) {
    Load(
        "WrmMassAdd = -10000\nSBQBuildChangePenalty = -2147483647\nLanguage = EStonian, "
        "Russian, en, ge, fr, sp, it, du, ru, es, en, en\nScoringMethod = None\n"
        "AllowMinefields = No\nGameName = Thirty-one characters in all...\n"
        "ExtraFighterBays = -20, 20, 0, 0, 0, 0, 0, 0, 0, 0, 7\n");
    struct Case {
        const char* name;
        uint32_t element;
        const char* text;
    };
    // Elements count from 0 even in player arrays, so element 4 of ShipCloneCostRate is player 5.
    // An element past the count gives an empty text, not an error. Parameters that the file above
    // leaves out show their defaults, such as 75 for RecycleRate, and words come back in full even
    // where the file abbreviates them.
    const Case cases[] = {
        {"RecycleRate", 0, "75"},
        {"RecycleRate", 1, ""},  // one value only
        {"WrmMassAdd", 0, "-10000"},
        {"SBQBuildChangePenalty", 10, "-2147483647"},
        {"SBQBuildChangePenalty", 11, ""},
        {"ExtraFighterBays", 0, "-20"},
        {"ExtraFighterBays", 10, "7"},
        {"ShipCloneCostRate", 4, "32767"},
        {"PlayerRace", 10, "11"},
        {"AllowMinefields", 0, "No"},
        {"AllowAlchemy", 0, "Yes"},
        {"AntiCloakImmunity", 2, "Yes"},
        {"AntiCloakImmunity", 3, "No"},
        {"Language", 0, "Estonian"},
        {"Language", 1, "Russian"},
        {"Language", 11, "English"},
        {"Language", 12, ""},
        {"ScoringMethod", 0, "None"},
        {"GameName", 0, "Thirty-one characters in all..."},
        {"GameName", 1, ""},
    };
    for (const Case& c : cases) {
        char text[64];
        memset(text, 'x', sizeof text);
        EXPECT_STREQ(FormatConfigValue(RowOf(c.name), c.element, text, sizeof text), c.text)
            << c.name << " " << c.element;
    }
    char text[8] = "x";
    EXPECT_STREQ(FormatConfigValue(-1, 0, text, sizeof text), "");
    EXPECT_STREQ(FormatConfigValue(ConfigParameterCount, 0, text, sizeof text), "");
    // Cut to the room there is.
    EXPECT_STREQ(FormatConfigValue(RowOf("GameName"), 0, text, sizeof text), "Thirty-");
    // The size includes the terminator: 4 leaves three letters of Estonian, and 8 leaves seven of
    // Compatible below.
    EXPECT_STREQ(FormatConfigValue(RowOf("Language"), 0, text, 4), "Est");
    Load("ScoringMethod = Compatible\n");
    EXPECT_STREQ(FormatConfigValue(RowOf("ScoringMethod"), 0, text, sizeof text), "Compati");
}

}  // namespace
