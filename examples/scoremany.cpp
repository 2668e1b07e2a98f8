// scoremany: scores many games in one process, carrying on past damaged ones.
//
//   scoremany RootDirectory GameDirectory...
//
// A fatal error inside the kit (a missing file, a malformed line) would end
// the process; the handler below turns it into an exception instead, and a
// restart of the kit gives a clean state for the next game.
#include <hostkit/hostkit.h>

#include <cstdio>

using namespace hostkit;

namespace {

struct GameFailed {
    int status;
};

void LeaveGame(int status) { throw GameFailed{status}; }

// The sum of the hull tech levels of a player's ships. navrank counts the
// same way and lets the player number stand for the race.
unsigned long PlayerScore(uint32_t player) {
    unsigned long score = 0;
    for (uint16_t ship = 1; ship <= 500; ++ship) {
        if (!IsShipInUse(ship) || ShipOwner(ship) != player) continue;
        uint16_t hull = ShipHull(ship);
        if (hull < 1 || hull > 105) continue;
        uint16_t tech = TechLevelOfHull(hull);
        if (tech >= 1 && tech <= 10) score += tech;
    }
    return score;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: scoremany RootDirectory GameDirectory...\n");
        return 2;
    }
    SuppressKitBanner();
    SetMessageConsole(KitStderr());  // the kit's messages apart from the scores
    SetFatalHandler(LeaveGame);
    RootDirectory = argv[1];
    int damaged = 0;
    for (int i = 2; i < argc; ++i) {
        try {
            KitStartup();  // shuts the previous start down first
            GameDirectory = argv[i];
            if (!LoadGlobalData() || !LoadGameData()) throw GameFailed{255};
            printf("%s:", argv[i]);
            for (uint32_t player = 1; player <= 11; ++player) printf(" %lu", PlayerScore(player));
            printf("\n");
        } catch (const GameFailed& failed) {
            printf("%s: not scored (status %d)\n", argv[i], failed.status);
            ++damaged;
        }
    }
    KitShutdown();
    return damaged ? 1 : 0;
}
