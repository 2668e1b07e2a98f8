// planets: the planets one player owns, with coordinates and names.
//
//   planets Player GameDirectory [RootDirectory]
#include <hostkit/hostkit.h>

#include <cstdio>
#include <cstdlib>

using namespace hostkit;

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        fprintf(stderr, "usage: planets Player GameDirectory [RootDirectory]\n");
        return 2;
    }
    long player = strtol(argv[1], nullptr, 10);
    if (player < 1 || player > MaxPlayers) {
        fprintf(stderr, "planets: player must be 1 to %d\n", MaxPlayers);
        return 2;
    }
    SuppressKitBanner();
    KitStartup();
    GameDirectory = argv[2];
    if (argc == 4) RootDirectory = argv[3];
    if (!LoadGlobalData() || !LoadGameData()) return 1;

    // Owners are players; the names in race.nm are the races', and which race
    // a player plays is the PlayerRace setting.
    uint16_t race = GetPlayerRace(static_cast<uint16_t>(player));
    printf("planets of player %ld, %s\n", player, RaceLongName(race, nullptr));
    int owned = 0;
    for (uint16_t planet = 1; planet <= 500; ++planet) {
        if (!IsPlanetPresent(planet) || PlanetOwner(planet) != static_cast<uint32_t>(player))
            continue;
        // PlanetName fills a module-owned buffer that the next call overwrites: print it now.
        printf("%4u  %5u %5u  %s\n", planet, PlanetX(planet), PlanetY(planet),
               PlanetName(planet, nullptr));
        ++owned;
    }
    printf("%d planets\n", owned);
    KitShutdown();
    return 0;
}
