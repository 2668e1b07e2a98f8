#include "kit/data/engspec.h"

#include "kit/core/gamefile.h"
#include "kit/core/limits.h"
#include "kit/core/table.h"

namespace hostkit {

namespace {

constexpr TableFile kEngineFile{"engspec.dat", FO_EITHERDIR};

void FreeEngineSpecs();
SlotTable<EngineSpec, MaxEngines> Engines{FreeEngineSpecs};

void FreeEngineSpecs() { FreeSlotTable(Engines); }

const EngineSpec& Engine(uint16_t engine) { return TABLE_SLOT(Engines, engine); }

}  // namespace

int LoadEngineSpecs() { return LoadSlotTable(Engines, kEngineFile, EngineSpecLayout); }

EngineSpec* EngineSpecTable() { return TableRecords(Engines); }

char* EngineName(uint16_t engine, char* dest) {
    TableRecords(Engines);
    KIT_REQUIRE(dest != nullptr);
    return CopyFieldText(Engine(engine).Name, dest);
}

uint16_t EngineCost(uint16_t engine) { return Engine(engine).Cost; }
uint16_t EngineTritanium(uint16_t engine) { return Engine(engine).Tritanium; }
uint16_t EngineDuranium(uint16_t engine) { return Engine(engine).Duranium; }
uint16_t EngineMolybdenum(uint16_t engine) { return Engine(engine).Molybdenum; }
uint16_t EngineTechLevel(uint16_t engine) { return Engine(engine).TechLevel; }

uint32_t EngineFuelUse(uint16_t engine, uint16_t warp) {
    const EngineSpec* engines = TableRecords(Engines);
    KIT_REQUIRE(engine >= 1 && engine <= MaxEngines && warp <= MaxWarp);
    return warp == 0 ? 0 : engines[engine].FuelUse[warp - 1];
}

}  // namespace hostkit
