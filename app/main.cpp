/*
 * Passes the command line to NavrankMain and returns its exit status.
 */
#include "app/navrank.h"

int main(int argc, char** argv) { return NavrankMain(argc, argv); }
