#include "kit/data/beamspec.h"

#include "kit/core/gamefile.h"
#include "kit/core/limits.h"
#include "kit/core/table.h"

namespace hostkit {

namespace {

constexpr TableFile kBeamFile{"beamspec.dat", FO_EITHERDIR};

void FreeBeamSpecs();
SlotTable<BeamSpec, MaxBeamTypes> Beams{FreeBeamSpecs};

void FreeBeamSpecs() { FreeSlotTable(Beams); }

const BeamSpec& Beam(uint16_t beam) { return TABLE_SLOT(Beams, beam); }

}  // namespace

int LoadBeamSpecs() { return LoadSlotTable(Beams, kBeamFile, BeamSpecLayout); }

BeamSpec* BeamSpecTable() { return TableRecords(Beams); }

char* BeamName(uint16_t beam, char* dest) {
    TableRecords(Beams);
    KIT_REQUIRE(dest != nullptr);
    return CopyFieldText(Beam(beam).Name, dest);
}

uint16_t BeamCost(uint16_t beam) { return Beam(beam).Cost; }
uint16_t BeamTritanium(uint16_t beam) { return Beam(beam).Tritanium; }
uint16_t BeamDuranium(uint16_t beam) { return Beam(beam).Duranium; }
uint16_t BeamMolybdenum(uint16_t beam) { return Beam(beam).Molybdenum; }
uint16_t BeamMass(uint16_t beam) { return Beam(beam).Mass; }
uint16_t BeamTechLevel(uint16_t beam) { return Beam(beam).TechLevel; }
uint16_t BeamKillPower(uint16_t beam) { return Beam(beam).KillPower; }
uint16_t BeamDamagePower(uint16_t beam) { return Beam(beam).DamagePower; }

}  // namespace hostkit
