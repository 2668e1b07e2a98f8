#include "kit/data/torpspec.h"

#include <cstring>

#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/message.h"

namespace {

constexpr uint16_t kTorpedoCount = 10;
constexpr const char* kTorpedoFile = "torpspec.dat";

TorpedoSpec* Torpedoes = nullptr;  // kTorpedoCount + 1 slots, slot 0 unused

void FreeTorpedoSpecs() {
    KitFree(Torpedoes);
    Torpedoes = nullptr;
}

void EnsureTorpedoes() {
    if (Torpedoes) return;
    Torpedoes = static_cast<TorpedoSpec*>(AllocZeroed(kTorpedoCount + 1, sizeof(TorpedoSpec)));
    AddCleanupOnce(FreeTorpedoSpecs);
}

const TorpedoSpec& Torpedo(uint16_t torpedo) {
    EnsureTorpedoes();
    KIT_REQUIRE(torpedo >= 1 && torpedo <= kTorpedoCount);
    return Torpedoes[torpedo];
}

}  // namespace

int LoadTorpedoSpecs() {
    EnsureTorpedoes();
    FILE* fp = OpenGameFile(kTorpedoFile, FO_EITHERDIR);
    if (!fp) return 0;
    for (uint16_t k = 1; k <= kTorpedoCount; ++k) {
        if (!ReadRecord(TorpedoSpecLayout.data(), TorpedoSpecLayout.size(), &Torpedoes[k], fp)) {
            ReportError("Can't read file '%s'", kTorpedoFile);
            fclose(fp);
            return 0;
        }
    }
    fclose(fp);
    return 1;
}

char* TorpedoName(uint16_t torpedo, char* dest) {
    EnsureTorpedoes();
    KIT_REQUIRE(dest != nullptr);
    const TorpedoSpec& t = Torpedo(torpedo);
    memcpy(dest, t.Name, sizeof t.Name);
    dest[sizeof t.Name] = '\0';
    return dest;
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
