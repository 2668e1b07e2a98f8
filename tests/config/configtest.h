// Test support for the configuration reader: pconfig.src written into the
// KitTest game directory and loaded, in this process or in a child for the
// fatal paths, and members read back as plain lists of numbers.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "kit/config/pconfig.h"
#include "tests/support/isolate.h"
#include "tests/support/kittest.h"

using namespace hostkit;

class ConfigTest : public KitTest {
protected:
    void Load(const std::string& text) {
        game.WriteText("pconfig.src", text);
        LoadHostConfig();
    }
    ChildResult LoadInChild(const std::string& text) {
        game.WriteText("pconfig.src", text);
        return RunIsolated([] { LoadHostConfig(); });
    }
};

// Every slot of a member, slot 0 included.
template <class T, std::size_t N>
std::vector<long> Values(const T (&member)[N]) {
    return std::vector<long>(member, member + N);
}
template <class T>
std::vector<long> Values(const T& member) {
    return {static_cast<long>(member)};
}

// A per-player array as stored: slot 0 stays 0.
inline std::vector<long> PerPlayer(std::vector<long> players) {
    players.insert(players.begin(), 0);
    return players;
}
inline std::vector<long> AllPlayers(long value) { return PerPlayer(std::vector<long>(11, value)); }

// The console line of a message about pconfig.src.
inline std::string ConfigError(const std::string& text) {
    return "Error: pconfig.src: " + text + "\r\n";
}
inline std::string ParameterError(unsigned line) {
    return ConfigError("parameter error at line " + std::to_string(line));
}

// A member's name and a reader of its current values.
#define MEMBER(m) #m, [] { return Values(HostConfig->m); }
