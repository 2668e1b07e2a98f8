#include "kit/data/beamspec.h"

#include <cstring>

#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/message.h"

namespace {

constexpr uint16_t kBeamCount = 10;
constexpr const char* kBeamFile = "beamspec.dat";

BeamSpec* Beams = nullptr;  // kBeamCount + 1 slots, slot 0 unused

void FreeBeamSpecs() {
    KitFree(Beams);
    Beams = nullptr;
}

void EnsureBeams() {
    if (Beams) return;
    Beams = static_cast<BeamSpec*>(AllocZeroed(kBeamCount + 1, sizeof(BeamSpec)));
    AddCleanupOnce(FreeBeamSpecs);
}

const BeamSpec& Beam(uint16_t beam) {
    EnsureBeams();
    KIT_REQUIRE(beam >= 1 && beam <= kBeamCount);
    return Beams[beam];
}

}  // namespace

int LoadBeamSpecs() {
    EnsureBeams();
    FILE* fp = OpenGameFile(kBeamFile, FO_EITHERDIR);
    if (!fp) return 0;
    for (uint16_t k = 1; k <= kBeamCount; ++k) {
        if (!ReadRecord(BeamSpecLayout.data(), BeamSpecLayout.size(), &Beams[k], fp)) {
            ReportError("Can't read file '%s'", kBeamFile);
            fclose(fp);
            return 0;
        }
    }
    fclose(fp);
    return 1;
}

char* BeamName(uint16_t beam, char* dest) {
    EnsureBeams();
    KIT_REQUIRE(dest != nullptr);
    const BeamSpec& b = Beam(beam);
    memcpy(dest, b.Name, sizeof b.Name);
    dest[sizeof b.Name] = '\0';
    return dest;
}

uint16_t BeamCost(uint16_t beam) { return Beam(beam).Cost; }
uint16_t BeamTritanium(uint16_t beam) { return Beam(beam).Tritanium; }
uint16_t BeamDuranium(uint16_t beam) { return Beam(beam).Duranium; }
uint16_t BeamMolybdenum(uint16_t beam) { return Beam(beam).Molybdenum; }
uint16_t BeamMass(uint16_t beam) { return Beam(beam).Mass; }
uint16_t BeamTechLevel(uint16_t beam) { return Beam(beam).TechLevel; }
uint16_t BeamKillPower(uint16_t beam) { return Beam(beam).KillPower; }
uint16_t BeamDamagePower(uint16_t beam) { return Beam(beam).DamagePower; }
