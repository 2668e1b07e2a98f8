// fleets: every ship of a game with its owner, the owner's race, hull and position.
//
//   fleets GameDirectory [RootDirectory]
#include <hostkit/hostkit.h>

#include <cstdio>

using namespace hostkit;

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: fleets GameDirectory [RootDirectory]\n");
        return 2;
    }
    SuppressKitBanner();  // standard output carries only the table
    KitStartup();
    GameDirectory = argv[1];  // the kit keeps the pointer, not a copy
    if (argc == 3) RootDirectory = argv[2];
    // A missing file ends the process with a message; a short one makes these return 0.
    if (!LoadGlobalData() || !LoadGameData()) return 1;

    printf("%4s  %6s  %-12s %-30s %5s %5s\n", "ship", "player", "race", "hull", "x", "y");
    for (uint16_t ship = 1; ship <= 500; ++ship) {
        if (!IsShipInUse(ship)) continue;
        // The owner is a player; the race that player plays is the PlayerRace setting.
        uint32_t player = ShipOwner(ship);
        uint16_t race = player <= MaxPlayers ? GetPlayerRace(static_cast<uint16_t>(player)) : 0;
        uint16_t hull = ShipHull(ship);
        // The accessors end the run for a number outside their table: check first.
        const char* hullName = (hull >= 1 && hull <= 105) ? HullName(hull, nullptr) : "?";
        printf("%4u  %6u  %-12s %-30s %5u %5u\n", ship, player, RaceAdjective(race, nullptr),
               hullName, ShipX(ship), ShipY(ship));
    }
    KitShutdown();
    return 0;
}
