#include "kit/data/engspec.h"

#include <cstring>

#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/message.h"

namespace {

constexpr uint16_t kEngineCount = 9;
constexpr uint16_t kMaxWarp = 9;
constexpr const char* kEngineFile = "engspec.dat";

EngineSpec* Engines = nullptr;  // kEngineCount + 1 slots, slot 0 unused

void FreeEngineSpecs() {
    KitFree(Engines);
    Engines = nullptr;
}

void EnsureEngines() {
    if (Engines) return;
    Engines = static_cast<EngineSpec*>(AllocZeroed(kEngineCount + 1, sizeof(EngineSpec)));
    AddCleanupOnce(FreeEngineSpecs);
}

const EngineSpec& Engine(uint16_t engine) {
    EnsureEngines();
    KIT_REQUIRE(engine >= 1 && engine <= kEngineCount);
    return Engines[engine];
}

}  // namespace

int LoadEngineSpecs() {
    EnsureEngines();
    FILE* fp = OpenGameFile(kEngineFile, FO_EITHERDIR);
    if (!fp) return 0;
    for (uint16_t k = 1; k <= kEngineCount; ++k) {
        if (!ReadRecord(EngineSpecLayout.data(), EngineSpecLayout.size(), &Engines[k], fp)) {
            ReportError("Can't read file '%s'", kEngineFile);
            fclose(fp);
            return 0;
        }
    }
    fclose(fp);
    return 1;
}

char* EngineName(uint16_t engine, char* dest) {
    EnsureEngines();
    KIT_REQUIRE(dest != nullptr);
    const EngineSpec& e = Engine(engine);
    memcpy(dest, e.Name, sizeof e.Name);
    dest[sizeof e.Name] = '\0';
    return dest;
}

uint16_t EngineCost(uint16_t engine) { return Engine(engine).Cost; }
uint16_t EngineTritanium(uint16_t engine) { return Engine(engine).Tritanium; }
uint16_t EngineDuranium(uint16_t engine) { return Engine(engine).Duranium; }
uint16_t EngineMolybdenum(uint16_t engine) { return Engine(engine).Molybdenum; }
uint16_t EngineTechLevel(uint16_t engine) { return Engine(engine).TechLevel; }

uint32_t EngineFuelUse(uint16_t engine, uint16_t warp) {
    EnsureEngines();
    KIT_REQUIRE(engine >= 1 && engine <= kEngineCount && warp <= kMaxWarp);
    return warp == 0 ? 0 : Engines[engine].FuelUse[warp - 1];
}
