#include "hostkit/command.h"

int main(int argc, char** argv) { return hkcmd::Main(argc, argv); }
