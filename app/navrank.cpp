#include "app/navrank.h"

#include <cstdio>

#include "kit/core/lifecycle.h"
#include "kit/core/textmode.h"

int NavrankMain(int argc, char** argv) {
    (void)argc;
    (void)argv;
    fprintf(KitStdout(), "\nArmadex Score %s, written by the navrank developers\n\n", "1.02");
    KitStartup();
    KitShutdown();
    return 0;
}
