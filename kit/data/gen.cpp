#include "kit/data/gen.h"

#include <cstring>

#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/limits.h"
#include "kit/core/message.h"

namespace hostkit {

const char* DefaultPlayerPassword = "NOPASSWORD";

namespace {

constexpr const char* kFileName = "gen.hst";
constexpr size_t kPasswordSize = 10;

GameHeader* Header = nullptr;
char PasswordText[kPasswordSize + 1];

GameHeader* Block() {
    if (!Header) {
        Header = static_cast<GameHeader*>(AllocZeroed(1, sizeof(GameHeader)));
        AddCleanupOnce(FreeGameHeader);
    }
    return Header;
}

// The player's index into the per-player tables; the tables have no room
// for any number but 1 to 11.
size_t PlayerIndex(uint16_t player) {
    KIT_REQUIRE(player >= 1 && player <= MaxPlayers);
    return player - 1u;
}

// Each byte of the zero-padded text is offset by a key of player and
// position, with a different key per area, so neither area shows the text
// and equal passwords of two players look different.
uint8_t Key1(size_t index, size_t pos) {
    return static_cast<uint8_t>(0x5B + 0x11 * index + 0x1D * pos);
}

uint8_t Key2(size_t index, size_t pos) {
    return static_cast<uint8_t>(0xA7 + 0x25 * index + 0x0B * pos);
}

void StorePassword(GameHeader* block, size_t index, const char* text) {
    KIT_REQUIRE(text);
    size_t length = strnlen(text, kPasswordSize + 1);
    KIT_REQUIRE(length <= kPasswordSize);
    uint8_t* area1 = block->PasswordArea1 + index * kPasswordSize;
    uint8_t* area2 = block->PasswordArea2 + index * kPasswordSize;
    for (size_t pos = 0; pos < kPasswordSize; ++pos) {
        uint8_t plain = pos < length ? static_cast<uint8_t>(text[pos]) : 0;
        area1[pos] = static_cast<uint8_t>(plain + Key1(index, pos));
        area2[pos] = static_cast<uint8_t>(plain + Key2(index, pos));
    }
}

}  // namespace

int LoadGameHeader() {
    GameHeader* block = Block();
    FILE* f = OpenGameFile(kFileName, FO_GAMEDIR);
    int ok = ReadRecord(GameHeaderLayout.data(), GameHeaderLayout.size(), block, f);
    if (!ok) ReportError("Can't read file '%s'", kFileName);
    fclose(f);
    return ok;
}

void FreeGameHeader() {
    KitFree(Header);
    Header = nullptr;
    // The readable form must not outlive the block.
    memset(PasswordText, 0, sizeof PasswordText);
}

const GameHeader* GetGameHeader() { return Block(); }

GameHeader* GameHeaderBlock() { return Block(); }

uint32_t IsPlayerActive(uint16_t player) {
    size_t index = PlayerIndex(player);
    return Block()->PlayerActive[index];
}

void SetPlayerActive(uint16_t player, uint32_t value) {
    size_t index = PlayerIndex(player);
    Block()->PlayerActive[index] = value;
}

const char* PlayerPassword(uint16_t player) {
    size_t index = PlayerIndex(player);
    const GameHeader* block = Block();
    if (!block->PlayerActive[index]) return nullptr;
    const uint8_t* area1 = block->PasswordArea1 + index * kPasswordSize;
    memset(PasswordText, 0, sizeof PasswordText);
    for (size_t pos = 0; pos < kPasswordSize; ++pos) {
        uint8_t plain = static_cast<uint8_t>(area1[pos] - Key1(index, pos));
        if (!plain) break;
        PasswordText[pos] = static_cast<char>(plain);
    }
    return PasswordText;
}

void SetPlayerPassword(uint16_t player, const char* text) {
    size_t index = PlayerIndex(player);
    StorePassword(Block(), index, text);
}

void ResetPasswords() {
    // Checked before the block is cleared, so a bad setting changes nothing.
    KIT_REQUIRE(DefaultPlayerPassword &&
                strnlen(DefaultPlayerPassword, kPasswordSize + 1) <= kPasswordSize);
    GameHeader* block = Block();
    memset(block, 0, sizeof *block);
    for (size_t index = 0; index < MaxPlayers; ++index)
        StorePassword(block, index, DefaultPlayerPassword);
}

}  // namespace hostkit
