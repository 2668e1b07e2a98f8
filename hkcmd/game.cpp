#include "hkcmd/game.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kit/config/pconfig.h"
#include "kit/core/cp437.h"
#include "kit/core/lifecycle.h"
#include "kit/core/limits.h"
#include "kit/data/racename.h"

using namespace hostkit;

namespace hkcmd {

std::string Cp437Text(const char* cp437, size_t length) {
    std::string out(Cp437Utf8Size(length), '\0');
    Cp437ToUtf8(cp437, length, out.data(), out.size());
    out.resize(strlen(out.c_str()));
    return out;
}

std::string Cp437Text(const char* cp437) { return Cp437Text(cp437, strlen(cp437)); }

std::string TerminalText(const std::string& text) {
    std::string shown(Cp437Utf8Size(text.size()), '\0');
    Utf8ForTerminal(text.data(), text.size(), shown.data(), shown.size());
    // Every control byte, a NUL too, became a glyph: the first zero ends it.
    shown.resize(strlen(shown.c_str()));
    return shown;
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // Most texts fit the first try; a longer one is written again at its length.
    // The analyzer of clang 14 misses the va_start just above.
    char first[256];
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
    const int length = vsnprintf(first, sizeof first, format, args);
    va_end(args);
    std::string text;
    if (length > 0 && static_cast<size_t>(length) < sizeof first) {
        text.assign(first, static_cast<size_t>(length));
    } else if (length > 0) {
        text.resize(static_cast<size_t>(length));
        vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    return text;
}

GameIdentity LoadedGameIdentity() {
    GameIdentity id;
    const char* name = HostConfig->GameName;
    id.Name = Cp437Text(name, strnlen(name, sizeof HostConfig->GameName));
    for (uint16_t r = 1; r <= MaxPlayers; ++r)
        id.Adjectives[r] = Cp437Text(RaceAdjective(r, nullptr));
    return id;
}

std::string GameMismatch(const GameIdentity& here, const std::string& name, int race,
                         const std::string& adjective, const char* there, const char* hereLabel) {
    if (name != here.Name) return "'" + name + "' " + there + ", '" + here.Name + "' " + hereLabel;
    if (race < 1 || static_cast<size_t>(race) >= here.Adjectives.size()) return "";
    const std::string& ours = here.Adjectives[static_cast<size_t>(race)];
    if (adjective != ours)
        return "race " + std::to_string(race) + " is '" + adjective + "' " + there + ", '" + ours +
               "' " + hereLabel;
    return "";
}

std::string GameMismatch(const GameIdentity& a, const char* aLabel, const GameIdentity& b,
                         const char* bLabel) {
    for (size_t r = 0; r < a.Adjectives.size(); ++r) {
        std::string why =
            GameMismatch(b, a.Name, static_cast<int>(r), a.Adjectives[r], aLabel, bLabel);
        if (!why.empty()) return why;
    }
    return "";
}

}  // namespace hkcmd
