#include "kit/data/mines.h"

#include <cmath>
#include <cstring>

#include "kit/core/gamefile.h"
#include "kit/core/limits.h"
#include "kit/core/table.h"

namespace hostkit {

namespace {

constexpr TableFile kFile{"mines.hst", FO_GAMEDIR};

SlotTable<MinefieldRecord, MaxMinefields> Minefields{FreeMinefields};

MinefieldRecord* Table() { return TableRecords(Minefields); }

// A bad number names this file even while the kit is not started.
MinefieldRecord& Slot(uint16_t slot) {
    KIT_REQUIRE(slot >= 1 && slot <= MaxMinefields);
    return Table()[slot];
}

}  // namespace

int LoadMinefields() { return LoadSlotTable(Minefields, kFile, MinefieldRecordLayout); }

void FreeMinefields() { FreeSlotTable(Minefields); }

MinefieldRecord* MinefieldRecordOf(uint16_t slot) { return &Slot(slot); }

MinefieldRecord* MinefieldTable() { return Table(); }

void PutMinefieldRecord(uint16_t slot, const MinefieldRecord* record) {
    MinefieldRecord& dest = Slot(slot);
    KIT_REQUIRE(record);
    dest = *record;
}

uint16_t MinefieldX(uint16_t slot) { return Slot(slot).X; }

uint16_t MinefieldY(uint16_t slot) { return Slot(slot).Y; }

uint32_t MinefieldOwner(uint16_t slot) { return Slot(slot).Owner; }

uint32_t MinefieldUnits(uint16_t slot) { return Slot(slot).Units; }

// Only bit 0 counts: type 3 gives 1, type 2 gives 0.
int IsWebMinefield(uint16_t slot) { return static_cast<int>(Slot(slot).Type & 1u); }

double MinefieldRadius(uint16_t slot) {
    uint32_t units = Slot(slot).Units;
    return units ? std::sqrt(static_cast<double>(units)) : 0.0;
}

int IsMinefieldPresent(uint16_t slot) { return Slot(slot).Units != 0; }

void SetMinefieldUnits(uint16_t slot, uint32_t units) { Slot(slot).Units = units; }

void SetMinefieldOwner(uint16_t slot, uint32_t owner) { Slot(slot).Owner = owner; }

uint16_t CreateMinefield(uint16_t x, uint16_t y, uint32_t owner, uint32_t units, uint32_t type) {
    KIT_REQUIRE(x <= MaxCoordinate && y <= MaxCoordinate);
    // A record without units would still look empty, and the next call would hand out the same
    // slot.
    KIT_REQUIRE(units != 0);
    MinefieldRecord* table = Table();
    for (uint16_t n = 1; n <= MaxMinefields; ++n) {
        if (table[n].Units == 0) {
            // Replacing the whole record leaves nothing of the slot's former minefield.
            table[n] = MinefieldRecord{x, y, owner, units, type};
            return n;
        }
    }
    return 0;
}

void ClearMinefields() { memset(Table(), 0, MinefieldSlots * sizeof(MinefieldRecord)); }

}  // namespace hostkit
