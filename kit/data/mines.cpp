#include "kit/data/mines.h"

#include <cmath>
#include <cstring>

#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/message.h"

namespace {

constexpr const char* kFileName = "mines.hst";
constexpr uint16_t kMaxCoordinate = 10000;
constexpr uint16_t kMaxMinefields = 500;

// Slot 0 is never used, so slot n is minefield n.
MinefieldRecord* Minefields = nullptr;

MinefieldRecord* Table() {
    if (!Minefields) {
        Minefields = static_cast<MinefieldRecord*>(AllocZeroed(kMaxMinefields + 1, sizeof(MinefieldRecord)));
        AddCleanupOnce(FreeMinefields);
    }
    return Minefields;
}

MinefieldRecord& Slot(uint16_t slot) {
    KIT_REQUIRE(slot >= 1 && slot <= kMaxMinefields);
    return Table()[slot];
}

}  // namespace

int LoadMinefields() {
    MinefieldRecord* table = Table();
    FILE* f = OpenGameFile(kFileName, FO_GAMEDIR);
    for (uint16_t n = 1; n <= kMaxMinefields; ++n) {
        if (!ReadRecord(MinefieldRecordLayout.data(), MinefieldRecordLayout.size(), &table[n], f)) {
            ReportError("Can't read file '%s'", kFileName);
            fclose(f);
            return 0;
        }
    }
    fclose(f);
    return 1;
}

void FreeMinefields() {
    KitFree(Minefields);
    Minefields = nullptr;
}

MinefieldRecord* MinefieldRecordOf(uint16_t slot) {
    return &Slot(slot);
}

void PutMinefieldRecord(uint16_t slot, const MinefieldRecord* record) {
    MinefieldRecord& dest = Slot(slot);
    KIT_REQUIRE(record);
    dest = *record;
}

uint16_t MinefieldX(uint16_t slot) {
    return Slot(slot).X;
}

uint16_t MinefieldY(uint16_t slot) {
    return Slot(slot).Y;
}

uint32_t MinefieldOwner(uint16_t slot) {
    return Slot(slot).Owner;
}

uint32_t MinefieldUnits(uint16_t slot) {
    return Slot(slot).Units;
}

int IsWebMinefield(uint16_t slot) {
    return static_cast<int>(Slot(slot).Type & 1u);
}

double MinefieldRadius(uint16_t slot) {
    uint32_t units = Slot(slot).Units;
    return units ? std::sqrt(static_cast<double>(units)) : 0.0;
}

int IsMinefieldPresent(uint16_t slot) {
    return Slot(slot).Units != 0;
}

void SetMinefieldUnits(uint16_t slot, uint32_t units) {
    Slot(slot).Units = units;
}

void SetMinefieldOwner(uint16_t slot, uint32_t owner) {
    Slot(slot).Owner = owner;
}

uint16_t CreateMinefield(uint16_t x, uint16_t y, uint32_t owner, uint32_t units, uint32_t type) {
    KIT_REQUIRE(x <= kMaxCoordinate && y <= kMaxCoordinate);
    KIT_REQUIRE(units != 0);
    MinefieldRecord* table = Table();
    for (uint16_t n = 1; n <= kMaxMinefields; ++n) {
        if (table[n].Units == 0) {
            table[n] = MinefieldRecord{x, y, owner, units, type};
            return n;
        }
    }
    return 0;
}

void ClearMinefields() {
    memset(Table(), 0, (kMaxMinefields + 1) * sizeof(MinefieldRecord));
}
