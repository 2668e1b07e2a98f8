/*
 * Checks the race names read from race.nm: three groups of eleven fixed-width fields holding long
 * names, short names and adjectives. RaceFile builds the file image, LoadRaceNames reads it, and
 * kGetters lets a test pick the accessor by group number. The stored names outlive a single load:
 * setters can create or change them, a successful load replaces them, and a failed one leaves them
 * alone.
 */
#include "kit/data/racename.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/support/datacheck.h"
#include "tests/support/isolate.h"
#include "tests/support/kittest.h"

using namespace hostkit;

namespace {

constexpr size_t kFileSize = 682;
constexpr size_t kWidth[3] = {30, 20, 12};
// The groups follow each other without gaps: 11 * 30 = 330, then 330 + 11 * 20 = 550, and 550 + 11
// * 12 = 682, the file size.
constexpr size_t kGroupStart[3] = {0, 330, 550};
const char* const kGroupLabel[3] = {"Long ", "Short ", "Adj "};

using Getter = const char* (*)(uint16_t, char*);
// The order must match kWidth, kGroupStart and kGroupLabel, since one group number indexes them
// all.
const Getter kGetters[3] = {RaceLongName, RaceShortName, RaceAdjective};

// race.nm with a default name in every field: "Long 1", "Short 1", "Adj 1", ...
struct RaceFile {
    RaceFile() {
        for (int g = 0; g < 3; ++g)
            for (uint16_t r = 1; r <= 11; ++r) Set(g, r, Padded(Default(g, r), kWidth[g]));
    }
    static std::string Default(int group, uint16_t race) {
        return kGroupLabel[group] + std::to_string(race);
    }
    void Set(int group, uint16_t race, const std::string& field) {
        // A shorter or longer field would leave part of the old one behind or run into the next,
        // so the caller has to pad to the full width.
        ASSERT_EQ(field.size(), kWidth[group]);
        // Races count from 1: the short name of race 3 starts at 330 + 2 * 20 = 370.
        memcpy(bytes.data() + kGroupStart[group] + (race - 1) * kWidth[group], field.data(),
               field.size());
    }
    // Initialized before the constructor body runs, so Set already finds a buffer of the full
    // size.
    Bytes bytes = Bytes(kFileSize, 0);
};

using RaceNameTest = KitTest;

TEST_F(RaceNameTest, NamesAreTrimmedOfTrailingSpacesOnly) {
    struct Case {
        int group;
        uint16_t race;
        std::string field;
        std::string name;
    };
    // Just spaces at the end are removed. A field of nothing but spaces turns into "NoName",
    // whereas one of zero bytes reads as an empty string. Names that fill their field must come
    // out whole, without a terminator in the file.
    const Case cases[] = {
        {2, 1, std::string(12, ' '), "NoName"},
        {0, 2, Padded("Abc", 30), "Abc"},
        {1, 3, Padded("  Lead", 20), "  Lead"},
        {0, 4, std::string("The Thirty Character Long Name"), "The Thirty Character Long Name"},
        {1, 5, std::string("TwentyCharacterShort"), "TwentyCharacterShort"},
        {2, 6, std::string("TwelveLetter"), "TwelveLetter"},
        {2, 7, std::string(12, '\0'), ""},
        {0, 8, "Mid  gap" + std::string(22, ' '), "Mid  gap"},
        {1, 9, std::string("\0\0 x", 4) + std::string(16, ' '), ""},  // zero bytes are not trimmed
    };
    RaceFile file;
    for (const Case& c : cases) file.Set(c.group, c.race, c.field);
    game.WriteBytes("race.nm", file.bytes);
    ASSERT_EQ(LoadRaceNames(), 1);
    for (const Case& c : cases)
        EXPECT_EQ(kGetters[c.group](c.race, nullptr), c.name) << c.group << " " << c.race;
    // Every other field reads as written, which pins the group offsets.
    for (int g = 0; g < 3; ++g) {
        for (uint16_t r = 1; r <= 11; ++r) {
            // Fields overwritten by a case were compared above; the others must still hold their
            // default.
            bool changed = false;
            for (const Case& c : cases) changed |= c.group == g && c.race == r;
            if (!changed) {
                EXPECT_EQ(kGetters[g](r, nullptr), RaceFile::Default(g, r)) << g << " " << r;
            }
        }
    }
}

TEST_F(RaceNameTest, DestinationGetsACopyOfTheStoredName) {
    game.WriteBytes("race.nm", RaceFile().bytes);
    ASSERT_EQ(LoadRaceNames(), 1);
    char adjective[13];
    memset(adjective, 'x', sizeof adjective);
    const char* stored = RaceAdjective(11, adjective);
    EXPECT_STREQ(stored, "Adj 11");
    EXPECT_STREQ(adjective, "Adj 11");
    EXPECT_NE(stored, adjective);
    EXPECT_EQ(RaceAdjective(11, nullptr), stored);  // the stored string, not a buffer
    // One byte more than the widest field, for the terminator.
    char longName[31];
    EXPECT_STREQ(RaceLongName(3, longName), "Long 3");
    EXPECT_STREQ(longName, "Long 3");
}

TEST_F(RaceNameTest, FileLengths) {
    for (size_t size : {size_t{0}, kFileSize - 1, kFileSize, kFileSize + 18}) {
        Bytes bytes = RaceFile().bytes;
        // Cuts the image or extends it with 'Z'. The 18 extra bytes must be ignored.
        bytes.resize(size, 'Z');
        game.WriteBytes("race.nm", bytes);
        ChildResult r = RunIsolated([] {
            int result = LoadRaceNames();
            printf("[%d %s|%s|%s]", result, RaceLongName(1, nullptr), RaceShortName(6, nullptr),
                   RaceAdjective(11, nullptr));
        });
        // A short file gives no names at all: even with 681 bytes, where the long names are
        // complete, they stay empty.
        std::string expected = size >= kFileSize ? "[1 Long 1|Short 6|Adj 11]"
                                                 : "Error: Can't read file 'race.nm'\r\n[0 ||]";
        EXPECT_EQ(r.out, expected) << size;
    }
}

TEST_F(RaceNameTest, RootDirectoryIsSearchedAndMissingFileIsFatal) {
    ChildResult r = RunIsolated([] { LoadRaceNames(); });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "Error: unable to open '" + root.path() + "/RACE.NM' for reading\r\n");
    root.WriteBytes("race.nm", RaceFile().bytes);
    ASSERT_EQ(LoadRaceNames(), 1);
    EXPECT_STREQ(RaceShortName(2, nullptr), "Short 2");
}

TEST_F(RaceNameTest, RacesOutsideTheTableOrNotLoadedReadEmpty) {
    char dest[31] = "untouched";
    EXPECT_STREQ(RaceAdjective(1, dest), "");  // before loading
    EXPECT_STREQ(dest, "");
    game.WriteBytes("race.nm", RaceFile().bytes);
    ASSERT_EQ(LoadRaceNames(), 1);
    // Getters answer an empty string for a race outside 1 to 11 and also empty the destination.
    // The setters fail a check instead, as SettersCutAndZeroFill shows.
    for (uint16_t race : NumberList{0, 12, 65535}) {
        for (Getter get : kGetters) {
            strcpy(dest, "untouched");
            EXPECT_STREQ(get(race, dest), "") << race;
            EXPECT_STREQ(dest, "") << race;
        }
    }
}

TEST_F(RaceNameTest, SettersCutAndZeroFill) {
    game.WriteBytes("race.nm", RaceFile().bytes);
    ASSERT_EQ(LoadRaceNames(), 1);
    SetRaceAdjective(1, "Averylongadjective");
    // Cut to the 12 characters of the group.
    EXPECT_STREQ(RaceAdjective(1, nullptr), "Averylongadj");
    // Shorter than the loaded "Long 2", so the bytes after it must be cleared for the old name to
    // vanish.
    SetRaceLongName(2, "Hi");
    const char* name = RaceLongName(2, nullptr);
    EXPECT_STREQ(name, "Hi");
    for (size_t i = 2; i <= 30; ++i) EXPECT_EQ(name[i], '\0') << i;  // block of 31 bytes
    SetRaceShortName(11, "A short name longer than twenty");
    // The cut falls right after a space, and that space is kept: setters do not trim as loading
    // does.
    EXPECT_STREQ(RaceShortName(11, nullptr), "A short name longer ");

    EXPECT_EQ(FailedCheck([] { SetRaceLongName(1, nullptr); }), "racename.cpp: text != nullptr");
    EXPECT_EQ(FailedCheck([] { SetRaceAdjective(0, "x"); }),
              "racename.cpp: race >= 1 && race <= MaxPlayers");
    EXPECT_EQ(FailedCheck([] { SetRaceShortName(12, "x"); }),
              "racename.cpp: race >= 1 && race <= MaxPlayers");
}

TEST_F(RaceNameTest, SetterBeforeLoadingCreatesTheNameAndLoadReplacesIt) {
    SetRaceShortName(3, "Early");
    EXPECT_STREQ(RaceShortName(3, nullptr), "Early");
    EXPECT_STREQ(RaceShortName(4, nullptr), "");
    game.WriteBytes("race.nm", RaceFile().bytes);
    ASSERT_EQ(LoadRaceNames(), 1);
    EXPECT_STREQ(RaceShortName(3, nullptr), "Short 3");
    // A second load replaces every name.
    RaceFile second;
    second.Set(2, 5, Padded("Second", 12));
    game.WriteBytes("race.nm", second.bytes);
    ASSERT_EQ(LoadRaceNames(), 1);
    EXPECT_STREQ(RaceAdjective(5, nullptr), "Second");
    // A failed load keeps what was there.
    game.Resize("race.nm", 100);
    ChildResult r = RunIsolated([] {
        int result = LoadRaceNames();
        printf("[%d %s]", result, RaceAdjective(5, nullptr));
    });
    EXPECT_EQ(r.out, "Error: Can't read file 'race.nm'\r\n[0 Second]");
}

// Every group at the edges of its width: a name of one character, of all
// but one, of all; no name at all; and the setters one below, at and above.
TEST_F(RaceNameTest, EveryGroupKeepsNamesUpToItsWidthAndNoMore) {
    using Setter = void (*)(uint16_t, const char*);
    const Setter setters[3] = {SetRaceLongName, SetRaceShortName, SetRaceAdjective};
    for (int g = 0; g < 3; ++g) {
        SCOPED_TRACE(kGroupLabel[g]);
        const size_t w = kWidth[g];
        // A different letter per group, so a name from another group cannot pass by accident.
        const std::string full(w, 'A' + static_cast<char>(g));
        RaceFile file;
        file.Set(g, 1, Padded("Q", w));
        file.Set(g, 2, Padded(full.substr(0, w - 1), w));
        file.Set(g, 3, full);
        file.Set(g, 4, std::string(w, ' '));
        file.Set(g, 5, " " + full.substr(1));
        game.WriteBytes("race.nm", file.bytes);
        ASSERT_EQ(LoadRaceNames(), 1);
        EXPECT_EQ(kGetters[g](1, nullptr), std::string("Q"));
        EXPECT_EQ(kGetters[g](2, nullptr), full.substr(0, w - 1));
        EXPECT_EQ(kGetters[g](3, nullptr), full);
        EXPECT_EQ(kGetters[g](4, nullptr), std::string("NoName"));
        EXPECT_EQ(kGetters[g](5, nullptr), " " + full.substr(1));
        // Lengths w - 1 and w are stored whole and w + 1 loses its last character; substr(0, w)
        // gives the expected text for the three of them.
        for (size_t length : {w - 1, w, w + 1}) {
            const std::string text(length, 'z');
            setters[g](6, text.c_str());
            EXPECT_EQ(kGetters[g](6, nullptr), text.substr(0, w)) << length;
        }
        // Has room for 30 characters and a terminator. The filler would show up in the comparison
        // if the terminator were missing or came late.
        char copy[32];
        memset(copy, 'x', sizeof copy);
        kGetters[g](3, copy);
        EXPECT_EQ(std::string(copy), full);  // terminated right after the name
    }
}

}  // namespace
