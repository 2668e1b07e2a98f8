#include "kit/data/racename.h"

#include <cstring>

#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/limits.h"
#include "kit/core/message.h"

namespace hostkit {

namespace {

constexpr size_t kFileSize = RaceNamesFileSize;
constexpr const char* kRaceFile = "race.nm";

enum NameGroup { LONG_NAME = 0, SHORT_NAME = 1, ADJECTIVE = 2, GROUP_COUNT = 3 };
constexpr size_t kWidth[GROUP_COUNT] = {30, 20, 12};
static_assert(kFileSize == MaxPlayers * (kWidth[0] + kWidth[1] + kWidth[2]));

char* RaceNames[GROUP_COUNT][MaxPlayers + 1];
int RaceNamesSetUp = 0;

void FreeRaceNames() {
    for (auto& group : RaceNames) {
        for (char*& name : group) {
            KitFree(name);
            name = nullptr;
        }
    }
    RaceNamesSetUp = 0;
}

void SetUpRaceNames() {
    if (RaceNamesSetUp) return;
    memset(RaceNames, 0, sizeof RaceNames);
    AddCleanupOnce(FreeRaceNames);
    RaceNamesSetUp = 1;
}

// A fresh zero-filled entry, replacing whatever the race held.
char* NewName(int group, uint16_t race) {
    KitFree(RaceNames[group][race]);
    RaceNames[group][race] = nullptr;  // a failed allocation must not leave it dangling
    RaceNames[group][race] = static_cast<char*>(AllocZeroed(kWidth[group] + 1, 1));
    return RaceNames[group][race];
}

const char* GetName(int group, uint16_t race, char* dest) {
    SetUpRaceNames();
    const char* name = "";
    if (race >= 1 && race <= MaxPlayers && RaceNames[group][race]) name = RaceNames[group][race];
    if (dest) memmove(dest, name, strlen(name) + 1);
    return name;
}

void SetName(int group, uint16_t race, const char* text) {
    SetUpRaceNames();
    KIT_REQUIRE(text != nullptr);
    KIT_REQUIRE(race >= 1 && race <= MaxPlayers);
    char* name = RaceNames[group][race];
    if (!name) name = NewName(group, race);
    size_t width = kWidth[group];
    size_t i = 0;
    for (; i < width && text[i]; ++i) name[i] = text[i];
    for (; i < width; ++i) name[i] = '\0';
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
        size_t width = kWidth[group];
        for (uint16_t race = 1; race <= MaxPlayers; ++race, field += width) {
            size_t length = width;
            while (length > 0 && field[length - 1] == ' ') --length;
            char* name = NewName(group, race);
            if (length >= 1)
                memcpy(name, field, length);
            else
                memcpy(name, "NoName", sizeof "NoName");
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

}  // namespace hostkit
