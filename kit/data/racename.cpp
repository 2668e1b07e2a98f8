#include "kit/data/racename.h"

#include <cstring>

#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/message.h"

namespace hostkit {

namespace {

constexpr size_t kFileSize = RaceNamesFileSize;
constexpr const char* kRaceFile = "race.nm";

enum NameGroup { LONG_NAME = 0, SHORT_NAME = 1, ADJECTIVE = 2, GROUP_COUNT = 3 };
constexpr size_t kWidth[GROUP_COUNT] = {sizeof RaceNameRecord::LongName,
                                        sizeof RaceNameRecord::ShortName,
                                        sizeof RaceNameRecord::Adjective};
constexpr size_t kPosition[GROUP_COUNT] = {offsetof(RaceNameRecord, LongName),
                                           offsetof(RaceNameRecord, ShortName),
                                           offsetof(RaceNameRecord, Adjective)};
constexpr size_t kLongestName = kWidth[LONG_NAME];
static_assert(kFileSize == MaxPlayers * (kWidth[0] + kWidth[1] + kWidth[2]));

// The stored fields, and each name as the getters show it. A shown name is
// made again whenever its field no longer holds the bytes it was made from,
// so an edit of the field in place shows; a setter makes its name itself.
struct RaceNameState {
    RaceNameRecord Stored[MaxPlayers + 1];
    RaceNameRecord ShownFrom[MaxPlayers + 1];
    char Shown[GROUP_COUNT][MaxPlayers + 1][kLongestName + 1];
    bool Made[GROUP_COUNT][MaxPlayers + 1];
};

RaceNameState Names;
int RaceNamesSetUp = 0;

void FreeRaceNames() {
    memset(&Names, 0, sizeof Names);
    RaceNamesSetUp = 0;
}

void SetUpRaceNames() {
    if (RaceNamesSetUp) return;
    memset(&Names, 0, sizeof Names);
    AddCleanupOnce(FreeRaceNames);
    RaceNamesSetUp = 1;
}

char* FieldOf(RaceNameRecord& record, int group) {
    return reinterpret_cast<char*>(&record) + kPosition[group];
}

// The shown name from the field: trailing spaces dropped, an all-blank field
// shown as "NoName"; the name ends at a zero byte.
void MakeName(int group, uint16_t race) {
    const char* field = FieldOf(Names.Stored[race], group);
    const size_t width = kWidth[group];
    char* name = Names.Shown[group][race];
    size_t length = width;
    while (length > 0 && field[length - 1] == ' ') --length;
    memset(name, 0, kLongestName + 1);
    if (length >= 1)
        memcpy(name, field, length);
    else
        memcpy(name, "NoName", sizeof "NoName");
    memcpy(FieldOf(Names.ShownFrom[race], group), field, width);
    Names.Made[group][race] = true;
}

const char* GetName(int group, uint16_t race, char* dest) {
    SetUpRaceNames();
    const char* name = "";
    if (race >= 1 && race <= MaxPlayers) {
        if (!Names.Made[group][race] ||
            memcmp(FieldOf(Names.Stored[race], group), FieldOf(Names.ShownFrom[race], group),
                   kWidth[group]) != 0)
            MakeName(group, race);
        name = Names.Shown[group][race];
    }
    if (dest) memmove(dest, name, strlen(name) + 1);
    return name;
}

void SetName(int group, uint16_t race, const char* text) {
    SetUpRaceNames();
    KIT_REQUIRE(text != nullptr);
    KIT_REQUIRE(race >= 1 && race <= MaxPlayers);
    char* field = FieldOf(Names.Stored[race], group);
    const size_t width = kWidth[group];
    size_t i = 0;
    for (; i < width && text[i]; ++i) field[i] = text[i];
    for (; i < width; ++i) field[i] = '\0';
    char* name = Names.Shown[group][race];
    memset(name, 0, kLongestName + 1);
    memcpy(name, field, width);
    memcpy(FieldOf(Names.ShownFrom[race], group), field, width);
    Names.Made[group][race] = true;
}

}  // namespace

int LoadRaceNames() {
    SetUpRaceNames();
    FILE* fp = OpenGameFile(kRaceFile, FO_EITHERDIR);
    if (!fp) return 0;
    char block[kFileSize];
    if (fread(block, 1, kFileSize, fp) != kFileSize) {
        ReportError("Can't read file '%s'", kRaceFile);
        fclose(fp);
        return 0;
    }
    const char* field = block;
    for (int group = 0; group < GROUP_COUNT; ++group) {
        for (uint16_t race = 1; race <= MaxPlayers; ++race, field += kWidth[group]) {
            memcpy(FieldOf(Names.Stored[race], group), field, kWidth[group]);
            MakeName(group, race);
        }
    }
    fclose(fp);
    return 1;
}

const char* RaceLongName(uint16_t race, char* dest) { return GetName(LONG_NAME, race, dest); }
const char* RaceShortName(uint16_t race, char* dest) { return GetName(SHORT_NAME, race, dest); }
const char* RaceAdjective(uint16_t race, char* dest) { return GetName(ADJECTIVE, race, dest); }
void SetRaceLongName(uint16_t race, const char* text) { SetName(LONG_NAME, race, text); }
void SetRaceShortName(uint16_t race, const char* text) { SetName(SHORT_NAME, race, text); }
void SetRaceAdjective(uint16_t race, const char* text) { SetName(ADJECTIVE, race, text); }

RaceNameRecord* RaceNameRecordOf(uint16_t race) {
    SetUpRaceNames();
    KIT_REQUIRE(race >= 1 && race <= MaxPlayers);
    return &Names.Stored[race];
}

}  // namespace hostkit
