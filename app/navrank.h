// The navrank run: banner, kit start, command line, log, loading, scores.
#pragma once

// The whole run; returns the exit status (0, or -1 which the system sees as 255).
int NavrankMain(int argc, char** argv);
