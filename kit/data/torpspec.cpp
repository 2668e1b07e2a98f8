#include "kit/data/torpspec.h"

#include "kit/core/gamefile.h"
#include "kit/core/limits.h"
#include "kit/core/table.h"

namespace hostkit {

namespace {

constexpr TableFile kTorpedoFile{"torpspec.dat", FO_EITHERDIR};

// Declared ahead because the table names its cleanup function and that function in turn names the
// table.
void FreeTorpedoSpecs();
SlotTable<TorpedoSpec, MaxTorpedoTypes> Torpedoes{FreeTorpedoSpecs};

void FreeTorpedoSpecs() { FreeSlotTable(Torpedoes); }

const TorpedoSpec& Torpedo(uint16_t torpedo) { return TABLE_SLOT(Torpedoes, torpedo); }

}  // namespace

int LoadTorpedoSpecs() { return LoadSlotTable(Torpedoes, kTorpedoFile, TorpedoSpecLayout); }

TorpedoSpec* TorpedoSpecTable() { return TableRecords(Torpedoes); }

char* TorpedoName(uint16_t torpedo, char* dest) {
    // Called only to create the table if needed, before `dest` is checked; a null `dest` is thus
    // reported before a bad torpedo number.
    TableRecords(Torpedoes);
    KIT_REQUIRE(dest != nullptr);
    return CopyFieldText(Torpedo(torpedo).Name, dest);
}

uint16_t TorpedoCost(uint16_t torpedo) { return Torpedo(torpedo).TorpedoCost; }
uint16_t LauncherCost(uint16_t torpedo) { return Torpedo(torpedo).LauncherCost; }
uint16_t TorpedoTritanium(uint16_t torpedo) { return Torpedo(torpedo).Tritanium; }
uint16_t TorpedoDuranium(uint16_t torpedo) { return Torpedo(torpedo).Duranium; }
uint16_t TorpedoMolybdenum(uint16_t torpedo) { return Torpedo(torpedo).Molybdenum; }
uint16_t TorpedoMass(uint16_t torpedo) { return Torpedo(torpedo).Mass; }
uint16_t TorpedoTechLevel(uint16_t torpedo) { return Torpedo(torpedo).TechLevel; }
uint16_t TorpedoKillPower(uint16_t torpedo) { return Torpedo(torpedo).KillPower; }
uint16_t TorpedoDamagePower(uint16_t torpedo) { return Torpedo(torpedo).DamagePower; }

}  // namespace hostkit
