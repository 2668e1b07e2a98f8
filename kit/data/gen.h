/// @file
/// Game header: gen.hst, the players taking part and their passwords.
///
/// LoadGameHeader reads the one record; every accessor creates the block on
/// first use. Player numbers are 1 to 11; any other number ends the run
/// through KitAssert. Passwords are held scrambled in two areas, which the
/// loader and every other operation keep byte for byte; the readable form
/// exists only in the buffer that PlayerPassword returns, and the kit never
/// writes a password to the log or the screen.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../core/doscvt.h"
#include "../core/fields.h"
#include "../core/limits.h"

namespace hostkit {

/// The record of gen.hst, as read.
struct GameHeader {
    uint8_t KeptBytes1[24];             ///< not interpreted
    uint8_t KeptBytes2[11];             ///< not interpreted
    uint8_t KeptBytes3[11];             ///< not interpreted
    uint32_t PlayerActive[MaxPlayers];  ///< player p at index p - 1; not 0 when taking part
    uint8_t PasswordArea1[110];         ///< 10 scrambled bytes per player, player 1 first
    uint8_t PasswordArea2[110];         ///< the same passwords under a second key, same layout
};

/// The fields of GameHeader in file order. The password areas are never
/// shown and never edited as bytes (SetPlayerPassword stores a password).
inline constexpr FieldDecl GameHeaderFields[] = {
    FieldBytes("kept_bytes1", offsetof(GameHeader, KeptBytes1), 24)
        .Reserved()
        .Describe("24 bytes kept as read."),
    FieldBytes("kept_bytes2", offsetof(GameHeader, KeptBytes2), 11)
        .Reserved()
        .Describe("11 bytes kept as read."),
    FieldBytes("kept_bytes3", offsetof(GameHeader, KeptBytes3), 11)
        .Reserved()
        .Describe("11 bytes kept as read."),
    FieldInt16As32("player_active", offsetof(GameHeader, PlayerActive), MaxPlayers)
        .Describe("Per player 1 to 11: not 0 when the player takes part."),
    FieldBytes("password_area1", offsetof(GameHeader, PasswordArea1), 110)
        .Secret()
        .ReadOnly()
        .Describe("The players' passwords, scrambled."),
    FieldBytes("password_area2", offsetof(GameHeader, PasswordArea2), 110)
        .Secret()
        .ReadOnly()
        .Describe("The players' passwords under a second key."),
};

/// The file layout of GameHeader, for ReadRecord/WriteRecord.
inline constexpr auto GameHeaderLayout = LayoutOf<16>(GameHeaderFields);
static_assert(LayoutFileSize(GameHeaderLayout) == 288);

/// The password ResetPasswords gives every player; at most 10 characters.
/// A tool may point it at a text of its own before the call. Default
/// "NOPASSWORD".
extern const char* DefaultPlayerPassword;

// ---- Loading ---------------------------------------------------------------
/// 1 on success; 0 after "Can't read file 'gen.hst'" (a short file).
int LoadGameHeader();
/// Cleanup: frees the block and marks it absent.
void FreeGameHeader();

// ---- Accessors (player 1 to 11) --------------------------------------------
/// The whole block, for a tool that writes gen.hst back through the layout.
const GameHeader* GetGameHeader();
/// The same block, to change in place (created if absent).
GameHeader* GameHeaderBlock();
/// Not 0 when the player takes part.
uint32_t IsPlayerActive(uint16_t player);
/// Stores `value` as is; 0 takes the player out.
void SetPlayerActive(uint16_t player, uint32_t value);
/// The readable password, or null when the player does not take part. The
/// buffer is the module's own and is overwritten by the next call.
const char* PlayerPassword(uint16_t player);
/// Stores `text` (at most 10 characters, else KitAssert) in both areas.
void SetPlayerPassword(uint16_t player, const char* text);
/// Clears the whole block (the players taking part too) and gives all 11
/// players DefaultPlayerPassword.
void ResetPasswords();

}  // namespace hostkit
