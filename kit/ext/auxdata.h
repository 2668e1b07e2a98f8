/// @file
/// Auxiliary host data: auxdata.hst, the host state the classic files lack.
///
/// Alliances between players (a 13 x 13 matrix of relation words, players 0 to
/// 12), remote control of ships, the priority queue of starbase build orders,
/// a cloak flag per ship and a few blocks kept as read. LoadAuxData reads the
/// file from the game directory and accepts it only for the current turn (the
/// turn header must be loaded first); without the file the module starts
/// empty. Every operation creates the module's blocks on first use
/// (InitAuxData); FreeAuxData releases them at kit shutdown.
///
/// Ship numbers index 501-entry blocks (0 to 500) and player numbers the
/// matrix (0 to 12); a number outside ends the run through KitAssert. Level
/// and bit numbers are not checked: a bit outside the 16-bit word reads as
/// clear and is never set.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../core/doscvt.h"
#include "../core/fields.h"
#include "../core/limits.h"
#include "../data/hostio.h"

namespace hostkit {

/// One starbase build order waiting in the queue.
struct BuildQueueEntry {
    uint16_t PlanetId;    ///< 0: unused entry
    uint16_t Order[6];    ///< the build order, compared with OrderExtra as a whole
    uint32_t OrderExtra;  ///< its seventh value
    uint32_t Owner;       ///< player whose SBQBuildChangePenalty applies
    uint32_t Points;      ///< priority; the queue is sorted highest first
    uint8_t Extra[4];     ///< kept, not interpreted
};

/// The fields of BuildQueueEntry in file order.
inline constexpr FieldDecl BuildQueueEntryFields[] = {
    FieldInt16("planet_id", offsetof(BuildQueueEntry, PlanetId))
        .Range(0, MaxPlanets)
        .Describe("The planet of the starbase; 0: unused entry."),
    FieldInt16("order", offsetof(BuildQueueEntry, Order), 6)
        .Describe("The six values of the build order."),
    FieldInt16As32("order_extra", offsetof(BuildQueueEntry, OrderExtra))
        .Describe("The order's seventh value."),
    FieldInt16As32("owner", offsetof(BuildQueueEntry, Owner))
        .Player()
        .ShowsName()
        .Describe("The player whose change penalty applies."),
    FieldInt32("points", offsetof(BuildQueueEntry, Points))
        .Describe("Priority; the queue is sorted highest first."),
    FieldBytes("extra", offsetof(BuildQueueEntry, Extra), 4)
        .Reserved()
        .Describe("Four bytes kept as read."),
};

/// The file layout of BuildQueueEntry, for ReadRecord/WriteRecord.
inline constexpr auto BuildQueueEntryLayout = LayoutOf<11>(BuildQueueEntryFields);
static_assert(LayoutFileSize(BuildQueueEntryLayout) == 26);

/// Entries of the build queue, queued or not.
inline constexpr uint16_t BuildQueueSize = 500;
/// Size of a complete auxdata.hst; bytes behind it are not read.
inline constexpr size_t AuxDataFileSize = 16935;
inline constexpr size_t AuxHeaderExtraSize = 16;  ///< bytes of AuxDataRecord::HeaderExtra
inline constexpr size_t AuxLongTableSize = 13;    ///< values of AuxDataRecord::LongTable
inline constexpr uint16_t AuxMatrixPlayers = 13;  ///< players 0 to 12
/// Where the build queue's entries lie in auxdata.hst.
inline constexpr uint32_t AuxBuildQueueOffset = 1879;

/// Every block of auxdata.hst but the build queue, as the module holds them.
/// Word blocks by ship are indexed by ship number 0 to 500.
struct AuxDataRecord {
    uint8_t MajorVersion;                                         ///< 0.0 until a file was read
    uint8_t MinorVersion;                                         ///< 0.0 until a file was read
    TurnHeader Turn;                                              ///< the file's copy of the turn
    uint8_t HeaderExtra[AuxHeaderExtraSize];                      ///< kept as read
    uint8_t ShipBytes[ShipSlots];                                 ///< kept as read
    uint16_t AllianceMatrix[AuxMatrixPlayers][AuxMatrixPlayers];  ///< row a, column b
    uint16_t ShipStatus[ShipSlots];                               ///< bit 15: cloaked
    uint32_t LongTable[AuxLongTableSize];                         ///< kept as read
    uint16_t RemoteControl[ShipSlots];                            ///< controller; bit 15: forbidden
    uint16_t RemoteOwner[ShipSlots];  ///< the real owner while controlled
};

/// Position of a turn header member in AuxDataRecord.
inline constexpr size_t AuxTurnPosition = offsetof(AuxDataRecord, Turn);

/// The fields of auxdata.hst in file order; build_queue stands for the
/// entries, a record kind of their own (BuildQueueEntryFields).
inline constexpr FieldDecl AuxDataFields[] = {
    FieldBytes("major_version", offsetof(AuxDataRecord, MajorVersion), 1)
        .As(MEANING_NUMBER)
        .Range(3, 3)
        .Describe("The file's major version; the kit reads 3 only."),
    FieldBytes("minor_version", offsetof(AuxDataRecord, MinorVersion), 1)
        .As(MEANING_NUMBER)
        .Describe("The file's minor version; above 10 it holds the cloak bits."),
    FieldText("timestamp", AuxTurnPosition + offsetof(TurnHeader, Timestamp), 18)
        .InGroup("turn")
        .Describe("Time stamp of the turn; must be nextturn.hst's."),
    FieldInt16("turn_number", AuxTurnPosition + offsetof(TurnHeader, TurnNumber))
        .InGroup("turn")
        .Describe("Turn number; must be nextturn.hst's."),
    FieldBytes("header_extra", offsetof(AuxDataRecord, HeaderExtra), AuxHeaderExtraSize)
        .Reserved()
        .Describe("16 bytes after the turn, kept as read."),
    FieldBytes("ship_bytes", offsetof(AuxDataRecord, ShipBytes), ShipSlots)
        .Reserved()
        .Describe("One byte per ship 0 to 500, kept as read."),
    FieldInt16("alliance_matrix", offsetof(AuxDataRecord, AllianceMatrix),
               uint32_t{AuxMatrixPlayers} * AuxMatrixPlayers)
        .InRows(AuxMatrixPlayers)
        .Describe("13 x 13 relation words, row a then column b: a's offers to b."),
    FieldInt16("ship_status", offsetof(AuxDataRecord, ShipStatus), ShipSlots)
        .Describe("One word per ship 0 to 500; bit 15: cloaked."),
    FieldRecords("build_queue", "build_queue_entry",
                 BuildQueueSize* DeclaredFileSize(BuildQueueEntryFields))
        .Describe("The build queue's 500 entries."),
    FieldInt32("long_table", offsetof(AuxDataRecord, LongTable), AuxLongTableSize)
        .Reserved()
        .Describe("13 values kept as read."),
    FieldInt16("remote_control_words", offsetof(AuxDataRecord, RemoteControl), ShipSlots)
        .Describe("Per ship 0 to 500: the controlling player; bit 15: control forbidden."),
    FieldInt16("remote_owner_words", offsetof(AuxDataRecord, RemoteOwner), ShipSlots)
        .Describe("Per ship 0 to 500: the real owner while under remote control."),
};
static_assert(DeclaredFileSize(AuxDataFields) == AuxDataFileSize);

/// Relation bits of AllianceMatrix word [a][b].
inline constexpr uint16_t AllyBit = 5;                 ///< a has b as ally
inline constexpr uint16_t AllianceConditionShift = 8;  ///< bit k + 8: offer k is conditional

/// Modes of SetAllianceLevel.
enum AllianceMode : uint16_t {
    ALLIANCE_LEVEL_OFF = 0,
    ALLIANCE_LEVEL_ON = 1,
    ALLIANCE_LEVEL_CONDITIONAL = 2,
};

/// Set by LoadAuxData when auxdata.hst does not exist.
extern int AuxDataAbsent;

// ---- Loading and lifetime --------------------------------------------------
/// 1 when the file is absent or was read and accepted; 0 when it is of
/// another version or turn, or too short (after its messages).
int LoadAuxData();
/// Allocates and clears every block and registers FreeAuxData; runs once per
/// kit start, on the first use of any operation.
void InitAuxData();
/// Cleanup: frees the blocks, empties the queue and marks the module
/// uninitialised.
void FreeAuxData();
/// 0 when AuxDataAbsent; else the version read (0.0 before a file) into both
/// places (required) and 1.
int AuxDataVersion(uint16_t* major, uint16_t* minor);

/// The blocks of auxdata.hst as the module holds them, for tools that show
/// everything the file holds. The pointers stay valid until FreeAuxData.
struct AuxDataBlocks {
    const uint8_t* HeaderExtra;      ///< the 16 bytes after the turn, kept as read
    const uint8_t* ShipBytes;        ///< one byte per ship 0 to 500, kept as read
    const uint16_t* AllianceMatrix;  ///< 13 x 13 relation words, row a, column b
    const uint16_t* ShipStatus;      ///< one word per ship 0 to 500 (bit 15: cloaked)
    const uint32_t* LongTable;       ///< 13 values kept as read
    const uint16_t* RemoteControl;   ///< per ship 0 to 500: controller, bit 15 forbidden
    const uint16_t* RemoteOwner;     ///< per ship 0 to 500: the real owner while controlled
};
/// The module's blocks (created if needed).
AuxDataBlocks GetAuxDataBlocks();
/// The same blocks as one record, to read or change in place (created if
/// needed); valid until FreeAuxData.
AuxDataRecord* AuxDataRecordOf();
/// The BuildQueueSize entries of the queue, queued or not, to read or change
/// in place (created if needed); the count is BuildQueueCount's.
BuildQueueEntry* BuildQueueTable();

// ---- Ships -----------------------------------------------------------------
/// The stored cloak bit from version 3.11 on; for older (or no) files derived
/// from the hull functions and the ship's mission.
int IsShipCloaked(uint16_t ship);

// ---- Build queue -----------------------------------------------------------
/// Entries queued, 0 to BuildQueueSize; 0 without a file.
uint16_t BuildQueueCount();
/// 0 for an empty queue; else entry 0 into `dest` (required) and its planet.
uint16_t FirstBuildQueueEntry(BuildQueueEntry* dest);
/// Entry `index` (below BuildQueueSize, queued or not) into `dest` (required);
/// returns its planet, 0 for an unused entry.
uint16_t BuildQueueEntryAt(uint16_t index, BuildQueueEntry* dest);
/// Adds the entry, or updates the queued entry of its planet. A changed order
/// costs the stored owner's SBQBuildChangePenalty in points (a negative
/// penalty counts as 0, and so does the penalty of an owner outside 1 to 11).
/// The planet must have an owned starbase and a new entry needs room.
void PutBuildQueueEntry(const BuildQueueEntry* entry);
/// Drops the planet's entry, if queued; the entries behind move up.
void RemoveBuildQueueEntry(uint16_t planet);
/// Highest points first; entries with equal points keep their order.
void SortBuildQueue();

// ---- Alliances (players 0 to 12) -------------------------------------------
/// Word [a][b] becomes the ally bit alone.
void AddAlly(uint16_t a, uint16_t b);
/// Word [a][b] becomes 0.
void RemoveAlly(uint16_t a, uint16_t b);
/// The ally bit as its value: 32 or 0.
int IsAlly(uint16_t a, uint16_t b);
/// 1 when both players take part in the game (1 to 11 and active) and each
/// has the other as ally.
int AreMutualAllies(uint16_t a, uint16_t b);
/// 1 when a offers the level to b, unconditionally or with b offering it back.
int HasAllianceLevel(uint16_t a, uint16_t b, uint16_t level);
/// 1 when a offers the level to b on condition.
int IsAllianceLevelConditional(uint16_t a, uint16_t b, uint16_t level);
/// The bit of word [a][b] as its value: 0 or the power of two.
uint16_t AllianceBit(uint16_t a, uint16_t b, uint16_t bit);
/// An AllianceMode; any other mode ends the run.
void SetAllianceLevel(uint16_t a, uint16_t b, uint16_t level, uint16_t mode);

// ---- Remote control (ships 0 to 500) ---------------------------------------
/// The real owner of a ship is its RemoteOwner when not 0, else ShipOwner.
/// 1 when the ship (in use, else KitAssert) is put under the player's control:
/// not forbidden, not the player's own, level 0 offered by the real owner,
/// both taking part and allied both ways.
int SetRemoteController(uint16_t ship, uint16_t player);
/// 1 when the ship is in use and controlled by that player (not 0): the
/// control entry is cleared, the forbidding bit too.
int ReleaseRemoteControl(uint16_t ship, uint16_t player);
/// 1 when a player controls the ship, else 0.
int IsRemoteControlled(uint16_t ship);
/// 1 when the real owner has forbidden remote control, else 0.
int IsRemoteControlForbidden(uint16_t ship);
/// Clears both remote-control entries; returns the ship number.
uint16_t ResetRemoteControl(uint16_t ship);
/// 1 when the ship is in use and the player its real owner: control allowed.
int AllowRemoteControl(uint16_t ship, uint16_t player);
/// 1 when the player is the real owner: control forbidden, any controller
/// dropped.
int ForbidRemoteControl(uint16_t ship, uint16_t player);
/// The controlling player, 0 for none.
uint16_t RemoteController(uint16_t ship);
/// The real owner recorded while under remote control, 0 for none.
uint16_t RemoteOwner(uint16_t ship);

}  // namespace hostkit
