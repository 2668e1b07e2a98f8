// A tool outside this project: counts the ships of a game with the installed kit.
#include <kit/core/gamefile.h>
#include <kit/core/lifecycle.h>
#include <kit/core/message.h>
#include <kit/data/ship.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: consumer GameDirectory\n");
        return 2;
    }
    KitStartup();
    GameDirectory = argv[1];
    uint16_t leading = 0;
    if (!LoadShips(&leading)) return 1;
    int ships = 0;
    for (uint16_t s = 1; s <= 500; ++s) ships += IsShipInUse(s);
    ReportInfo("%d ships", ships);
    KitShutdown();
    return 0;
}
