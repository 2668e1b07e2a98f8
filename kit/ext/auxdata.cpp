#include "kit/ext/auxdata.h"

#include <cstdio>
#include <cstring>

#include "kit/config/pconfig.h"
#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/limits.h"
#include "kit/core/message.h"
#include "kit/data/gen.h"
#include "kit/data/hostio.h"
#include "kit/data/ship.h"
#include "kit/data/starbase.h"
#include "kit/ext/hullfunc.h"

namespace hostkit {

int AuxDataAbsent = 0;

namespace {

constexpr const char* kFileName = "auxdata.hst";
constexpr uint8_t kFileMajorVersion = 3;
// The file's relation matrix has a row and a column for player 12 as well.
constexpr uint16_t kMaxPlayer = MaxPlayers + 1;
// One more than the highest player number, so that a player number is the index itself and row and
// column 0 exist.
constexpr uint16_t kPlayerSlots = kMaxPlayer + 1;
constexpr uint16_t kLongTableSize = AuxLongTableSize;
constexpr size_t kHeaderExtraSize = AuxHeaderExtraSize;
static_assert(kPlayerSlots == AuxMatrixPlayers);
// Size of the buffer in ReadBlock and so the upper limit for one block. A word for each of 501
// ship slots takes 1002 bytes and just fits.
constexpr size_t kLargestBlock = 1002;
constexpr size_t kOrderWords = sizeof BuildQueueEntry::Order / sizeof(uint16_t);

constexpr uint16_t kCloakedBit = 0x8000;
// The top bit of a control word; the 15 bits below it hold the controlling player, so one word
// carries both facts.
constexpr uint16_t kForbiddenBit = 0x8000;
constexpr uint16_t kControllerBits = 0x7FFF;
constexpr uint16_t kRemoteControlLevel = 0;
// Stored cloak bits exist from this version on (major and minor above these).
constexpr uint16_t kStoredCloakMajorAbove = 1;
constexpr uint16_t kStoredCloakMinorAbove = 10;
constexpr uint32_t kCloakMission = 10;
constexpr uint32_t kRaceCloakMission = 9;
constexpr uint16_t kRaceWithCloakMission = 3;

// Everything the module holds; the blocks exist while Initialised. The
// blocks of the file but the queue are one record, as the file has them.
struct AuxState {
    bool Initialised;
    AuxDataRecord* Blocks;
    BuildQueueEntry* BuildQueue;  // BuildQueueSize entries
    uint16_t QueueCount;
    // The remote-control blocks inside Blocks; they exist exactly while Blocks does.
    uint16_t* RemoteControlWords;
    uint16_t* RemoteOwnerWords;
};

AuxState Aux{};

void FreeBlocks() {
    KitFree(Aux.Blocks);
    KitFree(Aux.BuildQueue);
    Aux.Blocks = nullptr;
    Aux.BuildQueue = nullptr;
    Aux.RemoteControlWords = nullptr;
    Aux.RemoteOwnerWords = nullptr;
}

// FreeAuxData itself insists on existing blocks; this also takes the blocks
// of an InitAuxData that a fatal end cut short.
void CleanupAuxData() {
    if (Aux.Initialised) FreeAuxData();
    FreeBlocks();
    AuxDataAbsent = 0;
}

// Has to run before a block is touched, as the pointers are null until then. Once initialised it
// does nothing, so loaded data stays.
void Ensure() {
    if (!Aux.Initialised) InitAuxData();
}

// ---- Reading ---------------------------------------------------------------
// A block is taken only when it was read completely.
bool ReadBlock(FILE* f, void* dest, size_t size) {
    unsigned char buffer[kLargestBlock];
    KIT_REQUIRE(size <= sizeof buffer);
    // Reading into the buffer first leaves `dest` as it was when the file is too short.
    if (fread(buffer, 1, size, f) != size) return false;
    memcpy(dest, buffer, size);
    return true;
}

bool ReadWords(FILE* f, uint16_t* dest, size_t count) {
    if (!ReadBlock(f, dest, count * sizeof(uint16_t))) return false;
    // Runs only after a complete read; otherwise it would convert values that are already in
    // memory form.
    ConvertArray16(dest, count);
    return true;
}

bool ReadLongs(FILE* f, uint32_t* dest, size_t count) {
    if (!ReadBlock(f, dest, count * sizeof(uint32_t))) return false;
    ConvertArray32(dest, count);
    return true;
}

// Stops at the first entry without a planet: planets 12, 40, 0, 7 give 2, and the entry for 7 is
// not part of the queue.
uint16_t LeadingEntriesInUse() {
    uint16_t n = 0;
    while (n < BuildQueueSize && Aux.BuildQueue[n].PlanetId != 0) ++n;
    return n;
}

bool ReadQueue(FILE* f) {
    bool complete = true;
    for (uint16_t i = 0; i < BuildQueueSize && complete; ++i) {
        // A local entry keeps a partly read record out of the queue.
        BuildQueueEntry entry{};
        complete =
            ReadRecord(BuildQueueEntryLayout.data(), BuildQueueEntryLayout.size(), &entry, f);
        if (complete) Aux.BuildQueue[i] = entry;
    }
    // Also after a short file, so that every queued entry has a planet.
    Aux.QueueCount = LeadingEntriesInUse();
    return complete;
}

bool SameTurn(const TurnHeader& a, const TurnHeader& b) {
    return memcmp(a.Timestamp, b.Timestamp, sizeof a.Timestamp) == 0 &&
           a.TurnNumber == b.TurnNumber;
}

bool ReadAuxFile(FILE* f) {
    uint8_t version[2];
    if (fread(version, 1, sizeof version, f) != sizeof version) return false;
    AuxDataRecord& blocks = *Aux.Blocks;
    blocks.MajorVersion = version[0];
    blocks.MinorVersion = version[1];
    if (blocks.MajorVersion != kFileMajorVersion) {
        ReportError("Game data files are incompatible -- they are version %u.%u.\n",
                    unsigned{blocks.MajorVersion}, unsigned{blocks.MinorVersion});
        return false;
    }
    TurnHeader turn{};
    if (!ReadRecord(TurnHeaderLayout.data(), TurnHeaderLayout.size(), &turn, f)) return false;
    blocks.Turn = turn;
    if (!SameTurn(turn, *GetTurnHeader())) {
        ReportError("AUXDATA.HST file is from turn %u. It is stale and must be deleted.\n",
                    unsigned{turn.TurnNumber});
        return false;
    }
    return ReadBlock(f, blocks.HeaderExtra, sizeof blocks.HeaderExtra) &&
           ReadBlock(f, blocks.ShipBytes, ShipSlots) &&
           ReadWords(f, &blocks.AllianceMatrix[0][0], size_t{kPlayerSlots} * kPlayerSlots) &&
           ReadWords(f, blocks.ShipStatus, ShipSlots) && ReadQueue(f) &&
           ReadLongs(f, blocks.LongTable, kLongTableSize) &&
           ReadWords(f, blocks.RemoteControl, ShipSlots) &&
           ReadWords(f, blocks.RemoteOwner, ShipSlots);
}

// ---- Build queue -----------------------------------------------------------
bool SameOrder(const BuildQueueEntry& a, const BuildQueueEntry& b) {
    // Points and PlanetId are left out: the caller has already matched the planet, and a
    // difference in points alone is no change of order.
    for (size_t i = 0; i < kOrderWords; ++i) {
        if (a.Order[i] != b.Order[i]) return false;
    }
    return a.OrderExtra == b.OrderExtra && a.Owner == b.Owner;
}

// Index of the planet's entry in the queue, or Aux.QueueCount.
uint16_t QueuePosition(uint16_t planet) {
    uint16_t i = 0;
    while (i < Aux.QueueCount && Aux.BuildQueue[i].PlanetId != planet) ++i;
    // For a planet that is not queued this is also the index at which a new entry is appended.
    return i;
}

// A penalty below 0 takes nothing, and an owner without a configuration slot
// has no penalty to pay.
uint32_t ChangePenalty(uint32_t owner) {
    // Tested before the configuration is required, so such an owner needs none, and before the
    // owner is used as an index.
    if (owner < 1 || owner > MaxPlayers) return 0;
    KIT_REQUIRE(HostConfig);
    int32_t penalty = HostConfig->SBQBuildChangePenalty[owner];
    return penalty < 0 ? 0 : static_cast<uint32_t>(penalty);
}

// ---- Alliances -------------------------------------------------------------
uint16_t& Relation(uint16_t a, uint16_t b) {
    Ensure();
    KIT_REQUIRE(a <= kMaxPlayer && b <= kMaxPlayer);
    return Aux.Blocks->AllianceMatrix[a][b];
}

// Bits beyond the 16-bit word do not exist: they read as clear.
uint16_t BitOf(uint32_t bit) { return bit < 16 ? static_cast<uint16_t>(1u << bit) : uint16_t{0}; }

uint16_t ConditionBitOf(uint16_t level) { return BitOf(uint32_t{level} + AllianceConditionShift); }

// The range test comes first, so the cast loses nothing. Player 12 has a row in the matrix but
// takes no part.
bool TakesPart(uint32_t player) {
    return player >= 1 && player <= MaxPlayers &&
           IsPlayerActive(static_cast<uint16_t>(player)) != 0;
}

// ---- Remote control --------------------------------------------------------
uint16_t& ControlWord(uint16_t ship) {
    Ensure();
    KIT_REQUIRE(ship <= MaxShips);
    return Aux.RemoteControlWords[ship];
}

uint16_t& OwnerWord(uint16_t ship) {
    Ensure();
    KIT_REQUIRE(ship <= MaxShips);
    return Aux.RemoteOwnerWords[ship];
}

uint32_t RealOwner(uint16_t ship) {
    uint16_t recorded = OwnerWord(ship);
    // The recorded owner outranks ShipOwner. ReleaseRemoteControl leaves the record in place, so
    // it still counts after a release; ResetRemoteControl clears it.
    return recorded != 0 ? recorded : ShipOwner(ship);
}

}  // namespace

// ---- Loading and lifetime --------------------------------------------------

int LoadAuxData() {
    FILE* f = OpenGameFile(kFileName, FO_GAMEDIR | FO_OPTIONAL);
    if (!f) {
        // A missing file is no failure. AuxDataAbsent then makes AuxDataVersion return 0, and
        // IsShipCloaked judges by missions instead of stored bits.
        if (WarnMissingOptionalFiles) ReportWarning("Can't find file '%s'", kFileName);
        Ensure();
        Aux.QueueCount = 0;
        AuxDataAbsent = 1;
        return 1;
    }
    Ensure();
    // Cleared before reading, because the flag only says that no file was found; a file that fails
    // to read still counts as present.
    AuxDataAbsent = 0;
    bool ok = ReadAuxFile(f);
    fclose(f);
    if (!ok) {
        ReportError("Unable to read from file '%s'", kFileName);
        return 0;
    }
    return 1;
}

void InitAuxData() {
    KIT_REQUIRE(!Aux.RemoteControlWords && !Aux.RemoteOwnerWords);
    AddCleanupOnce(CleanupAuxData);
    // Zero-filled: a new kit start knows nothing of an earlier start's file.
    Aux.Blocks = static_cast<AuxDataRecord*>(AllocZeroed(1, sizeof(AuxDataRecord)));
    Aux.RemoteControlWords = Aux.Blocks->RemoteControl;
    Aux.RemoteOwnerWords = Aux.Blocks->RemoteOwner;
    Aux.BuildQueue =
        static_cast<BuildQueueEntry*>(AllocZeroed(BuildQueueSize, sizeof(BuildQueueEntry)));
    AuxDataAbsent = 0;
    Aux.QueueCount = 0;
    Aux.Initialised = true;
}

void FreeAuxData() {
    KIT_REQUIRE(Aux.RemoteControlWords && Aux.RemoteOwnerWords);
    FreeBlocks();
    // The matrix, long table, header bytes and version stay in Aux until the next InitAuxData
    // clears them.
    Aux.QueueCount = 0;
    Aux.Initialised = false;
}

int AuxDataVersion(uint16_t* major, uint16_t* minor) {
    Ensure();
    KIT_REQUIRE(major && minor);
    if (AuxDataAbsent) return 0;
    *major = Aux.Blocks->MajorVersion;
    *minor = Aux.Blocks->MinorVersion;
    return 1;
}

AuxDataBlocks GetAuxDataBlocks() {
    Ensure();
    const AuxDataRecord& b = *Aux.Blocks;
    return AuxDataBlocks{b.HeaderExtra, b.ShipBytes, &b.AllianceMatrix[0][0],
                         b.ShipStatus,  b.LongTable, b.RemoteControl,
                         b.RemoteOwner};
}

AuxDataRecord* AuxDataRecordOf() {
    Ensure();
    return Aux.Blocks;
}

BuildQueueEntry* BuildQueueTable() {
    Ensure();
    return Aux.BuildQueue;
}

// ---- Ships -----------------------------------------------------------------

int IsShipCloaked(uint16_t ship) {
    Ensure();
    uint16_t major = 0, minor = 0;
    if (AuxDataVersion(&major, &minor) && major > kStoredCloakMajorAbove &&
        minor > kStoredCloakMinorAbove) {
        KIT_REQUIRE(ship <= MaxShips);
        return (Aux.Blocks->ShipStatus[ship] & kCloakedBit) ? 1 : 0;
    }
    if (!ShipCanCloak(ship)) return 0;
    uint32_t mission = ShipMission(ship);
    if (mission == kCloakMission) return 1;
    uint32_t owner = ShipOwner(ship);
    uint16_t race = owner <= MaxPlayers ? GetPlayerRace(static_cast<uint16_t>(owner)) : 0;
    return race == kRaceWithCloakMission && mission == kRaceCloakMission;
}

// ---- Build queue -----------------------------------------------------------

uint16_t BuildQueueCount() {
    Ensure();
    return Aux.QueueCount;
}

uint16_t FirstBuildQueueEntry(BuildQueueEntry* dest) {
    Ensure();
    KIT_REQUIRE(dest);
    if (Aux.QueueCount == 0) return 0;
    *dest = Aux.BuildQueue[0];
    return Aux.BuildQueue[0].PlanetId;
}

uint16_t BuildQueueEntryAt(uint16_t index, BuildQueueEntry* dest) {
    Ensure();
    KIT_REQUIRE(dest);
    // The bound is the capacity, not QueueCount, so an index behind the queue is no fault;
    // BuildQueueCount tells which entries are queued.
    KIT_REQUIRE(index < BuildQueueSize);
    *dest = Aux.BuildQueue[index];
    return Aux.BuildQueue[index].PlanetId;
}

void PutBuildQueueEntry(const BuildQueueEntry* entry) {
    Ensure();
    KIT_REQUIRE(entry);
    KIT_REQUIRE(HasOwnedStarbase(entry->PlanetId));
    uint16_t i = QueuePosition(entry->PlanetId);
    // A new planet goes to the end with the points it brings; SortBuildQueue has to be called
    // separately to rank it.
    if (i == Aux.QueueCount) {
        KIT_REQUIRE(Aux.QueueCount < BuildQueueSize);
        Aux.BuildQueue[Aux.QueueCount++] = *entry;
        return;
    }
    BuildQueueEntry& stored = Aux.BuildQueue[i];
    // Repeating the same order costs nothing: the stored points stay and those in `entry` are
    // ignored.
    if (SameOrder(stored, *entry)) return;
    // Points and penalty are taken from the old entry before it is overwritten, so the former
    // owner's penalty applies. With 50 points, a penalty of 20 leaves 30 and one of 60 leaves 0;
    // the comparison keeps the unsigned difference from wrapping.
    uint32_t points = stored.Points;
    uint32_t penalty = ChangePenalty(stored.Owner);
    stored = *entry;
    stored.Points = penalty < points ? points - penalty : 0;
}

void RemoveBuildQueueEntry(uint16_t planet) {
    Ensure();
    uint16_t i = QueuePosition(planet);
    // A planet without an entry is accepted, so CancelStarbaseBuild need not ask first.
    if (i == Aux.QueueCount) return;
    --Aux.QueueCount;
    // The count is already lowered, so the difference is the number of entries behind the gap:
    // removing index 1 of 4 moves 3 - 1 = 2.
    memmove(&Aux.BuildQueue[i], &Aux.BuildQueue[i + 1],
            (Aux.QueueCount - i) * sizeof(BuildQueueEntry));
    // The freed last entry still holds its old contents; planet 0 marks it as empty.
    Aux.BuildQueue[Aux.QueueCount].PlanetId = 0;
}

void SortBuildQueue() {
    Ensure();
    // Insertion sort: stable, and the queue is short.
    for (uint16_t i = 1; i < Aux.QueueCount; ++i) {
        BuildQueueEntry moving = Aux.BuildQueue[i];
        uint16_t j = i;
        // Highest points come first. The strict comparison stops at equal points, so those entries
        // keep their order.
        for (; j > 0 && Aux.BuildQueue[j - 1].Points < moving.Points; --j)
            Aux.BuildQueue[j] = Aux.BuildQueue[j - 1];
        Aux.BuildQueue[j] = moving;
    }
}

// ---- Alliances -------------------------------------------------------------

void AddAlly(uint16_t a, uint16_t b) { Relation(a, b) = BitOf(AllyBit); }

// Clears the whole word, so levels and conditions set through SetAllianceLevel go too.
void RemoveAlly(uint16_t a, uint16_t b) { Relation(a, b) = 0; }

int IsAlly(uint16_t a, uint16_t b) { return Relation(a, b) & BitOf(AllyBit); }

int AreMutualAllies(uint16_t a, uint16_t b) {
    Ensure();
    KIT_REQUIRE(a <= kMaxPlayer && b <= kMaxPlayer);
    // A player who is not active counts as nobody's ally here, whatever the matrix says.
    if (!TakesPart(a) || !TakesPart(b)) return 0;
    return IsAlly(a, b) && IsAlly(b, a);
}

int HasAllianceLevel(uint16_t a, uint16_t b, uint16_t level) {
    uint16_t offer = Relation(a, b);
    if (!(offer & BitOf(level))) return 0;
    if (!(offer & ConditionBitOf(level))) return 1;
    // A conditional offer holds only if b offers a the same level. The condition on b's side is
    // not looked at, so two conditional offers fulfil each other.
    return (Relation(b, a) & BitOf(level)) ? 1 : 0;
}

int IsAllianceLevelConditional(uint16_t a, uint16_t b, uint16_t level) {
    uint16_t offer = Relation(a, b);
    // Tells how the offer was made, not whether it is in force.
    return (offer & BitOf(level)) && (offer & ConditionBitOf(level));
}

uint16_t AllianceBit(uint16_t a, uint16_t b, uint16_t bit) { return Relation(a, b) & BitOf(bit); }

void SetAllianceLevel(uint16_t a, uint16_t b, uint16_t level, uint16_t mode) {
    uint16_t& word = Relation(a, b);
    uint16_t offer = BitOf(level);
    uint16_t condition = ConditionBitOf(level);
    switch (mode) {
        // Each mode touches only the two bits of this level. ON also clears the condition, turning
        // a conditional offer into a firm one.
        case ALLIANCE_LEVEL_OFF: word = static_cast<uint16_t>(word & ~(offer | condition)); break;
        case ALLIANCE_LEVEL_ON: word = static_cast<uint16_t>((word | offer) & ~condition); break;
        case ALLIANCE_LEVEL_CONDITIONAL:
            word = static_cast<uint16_t>(word | offer | condition);
            break;
        default: KIT_ASSERT_FAIL();
    }
}

// ---- Remote control --------------------------------------------------------

int SetRemoteController(uint16_t ship, uint16_t player) {
    Ensure();
    KIT_REQUIRE(IsShipInUse(ship));
    if (ControlWord(ship) & kForbiddenBit) return 0;
    uint32_t owner = RealOwner(ship);
    if (owner == player) return 0;
    // An owner beyond the players has no relations to consult.
    if (owner > kMaxPlayer) return 0;
    uint16_t o = static_cast<uint16_t>(owner);
    // The owner must have granted this level to the player; the ally bits in both directions are
    // required on top of it below.
    if (!HasAllianceLevel(o, player, kRemoteControlLevel)) return 0;
    if (!TakesPart(o) || !TakesPart(player)) return 0;
    if (!IsAlly(o, player) || !IsAlly(player, o)) return 0;
    // Replaces an earlier controller. The owner is recorded with it, and RealOwner answers from
    // that record from now on.
    ControlWord(ship) = player;
    OwnerWord(ship) = o;
    return 1;
}

int ReleaseRemoteControl(uint16_t ship, uint16_t player) {
    Ensure();
    if (!IsShipInUse(ship)) return 0;
    uint16_t& word = ControlWord(ship);
    uint16_t controller = word & kControllerBits;
    // Without the test for 0, player 0 would match a ship that nobody controls.
    if (controller == 0 || controller != player) return 0;
    word = 0;
    return 1;
}

int IsRemoteControlled(uint16_t ship) { return (ControlWord(ship) & kControllerBits) != 0; }

int IsRemoteControlForbidden(uint16_t ship) { return (ControlWord(ship) & kForbiddenBit) ? 1 : 0; }

uint16_t ResetRemoteControl(uint16_t ship) {
    ControlWord(ship) = 0;
    OwnerWord(ship) = 0;
    return ship;
}

int AllowRemoteControl(uint16_t ship, uint16_t player) {
    Ensure();
    if (!IsShipInUse(ship)) return 0;
    if (RealOwner(ship) != player) return 0;
    uint16_t& word = ControlWord(ship);
    // Only the prohibition is lifted; the controller bits stay as they are.
    word = static_cast<uint16_t>(word & ~kForbiddenBit);
    return 1;
}

int ForbidRemoteControl(uint16_t ship, uint16_t player) {
    uint16_t& word = ControlWord(ship);
    if (RealOwner(ship) != player) return 0;
    // Assigned, not merged: forbidding also takes the ship away from its current controller.
    word = kForbiddenBit;
    return 1;
}

// The mask hides the prohibition, so a forbidden ship reads as 0, no controller.
uint16_t RemoteController(uint16_t ship) { return ControlWord(ship) & kControllerBits; }

uint16_t RemoteOwner(uint16_t ship) { return OwnerWord(ship); }

}  // namespace hostkit
