// planets: the planets one race owns, with coordinates and names.
//
//   planets Race GameDirectory [RootDirectory]
#include <hostkit/hostkit.h>

#include <cstdio>
#include <cstdlib>

using namespace hostkit;

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        fprintf(stderr, "usage: planets Race GameDirectory [RootDirectory]\n");
        return 2;
    }
    long race = strtol(argv[1], nullptr, 10);
    if (race < 1 || race > 11) {
        fprintf(stderr, "planets: race must be 1 to 11\n");
        return 2;
    }
    SuppressKitBanner();
    KitStartup();
    GameDirectory = argv[2];
    if (argc == 4) RootDirectory = argv[3];
    if (!LoadGlobalData() || !LoadGameData()) return 1;

    printf("planets of %s\n", RaceLongName(static_cast<uint16_t>(race), nullptr));
    int owned = 0;
    for (uint16_t planet = 1; planet <= 500; ++planet) {
        if (!IsPlanetPresent(planet) || PlanetOwner(planet) != static_cast<uint32_t>(race))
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
