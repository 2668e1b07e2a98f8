// Complete game directories written by our own code: the sample game of
// `make run`, and the games the end-to-end tests run navrank on.
//
// A SampleGame describes what matters to the score table (race names, hull
// tech levels, ships) plus the text files; everything else is filled with
// plausible fixed values. Binary files go through the kit's layout tables.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct SampleShip {
    uint16_t Slot;   // 1 to 500
    uint16_t Owner;  // written as is, so tests can store odd owners
    uint16_t Hull;
};

struct SampleGame {
    std::array<std::string, 12> LongNames;   // [1..11]
    std::array<std::string, 12> ShortNames;  // [1..11]
    std::array<std::string, 12> Adjectives;  // [1..11]
    std::array<std::string, 106> HullNames;  // [1..105]
    std::array<uint16_t, 106> HullTech{};    // [1..105]
    std::vector<SampleShip> Ships;
    std::string Pconfig;        // pconfig.src as written
    std::string Wormholes;      // wormhole.txt; empty: no file
    std::string HullFunctions;  // hullfunc.txt; empty: no file
    int WithTurnHeader = 1;     // nextturn.hst, and auxdata.hst with it
    int WithAuxData = 1;
    uint16_t Turn = 1;
    int UpperCaseNames = 0;  // file names in capitals
    int EverySlotUsed = 0;   // every planet owned, every starbase and minefield present
};

// The sample game: 11 races, hulls of every tech level, `ships` ships placed
// by a fixed pseudo-random sequence from `seed`.
SampleGame MakeSampleGame(unsigned ships = 300, uint32_t seed = 20261218u);

// A small game for tests: the same races and hulls, no ships, a plain
// pconfig.src, no optional text files.
SampleGame MakeSmallGame();

// A game of full size for benchmarks: 500 ships, every planet, starbase and
// minefield slot in use, 100 wormholes, every parameter in pconfig.src, a
// hullfunc.txt of some length.
SampleGame MakeFullGame();

// Text files of a given number of lines (valid lines among comments and
// blank lines), for measuring how reading grows with the file.
std::string FullConfigText(long lines);
std::string FullHullFunctionText(long lines);
std::string FullWormholeText(long lines);

// The name a file gets in this game (capitals when UpperCaseNames is set).
std::string SampleFileName(const SampleGame& game, const std::string& name);

// The eight shared specification files.
int WriteSpecFiles(const std::string& dir, const SampleGame& game);
// pconfig.src and the host files of the game directory.
int WriteHostFiles(const std::string& dir, const SampleGame& game);
// Both into one directory.
int WriteSampleGame(const std::string& dir, const SampleGame& game);
// Both into the directory open as `dirFd`, each file created anew: never
// over a file that is there, never through a link. 0 with errno set at the
// first file that could not be written, the files written before it
// removed again.
int WriteSampleGameAt(int dirFd, const SampleGame& game);
