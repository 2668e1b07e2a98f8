// Every record layout of the kit against its file: each member set by name to
// the file offset the host gives it must land there, texts at their offsets,
// and the record as long as the file's. One table, one row per layout.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kit/data/beamspec.h"
#include "kit/data/engspec.h"
#include "kit/data/gen.h"
#include "kit/data/hostio.h"
#include "kit/data/hullspec.h"
#include "kit/data/mines.h"
#include "kit/data/planet.h"
#include "kit/data/planetnm.h"
#include "kit/data/ship.h"
#include "kit/data/starbase.h"
#include "kit/data/torpspec.h"
#include "kit/data/xyplan.h"
#include "kit/ext/auxdata.h"
#include "tests/support/datacheck.h"

using namespace hostkit;

namespace {

// A text can't hold its own offset as a number does, so its place in the encoded bytes is listed
// beside it.
struct TextAt {
    size_t offset;
    std::string text;
};

// One row of the table. The descriptor table is only pointed at, not copied, and its length is
// kept in count because the pointer no longer carries it.
struct LayoutCase {
    const char* record;
    const FieldDescriptor* table;
    size_t count;
    std::function<Bytes()> encoded;  // every member holding its file offset
    size_t size;
    std::vector<TextAt> texts;
};

// Fills an array member so that each element holds its own file offset. Offsets(p.Cargo, 13, 4)
// stores 13, 17, 21 and so on. The length comes from the array type, so an array that gained an
// element would run into the offset of the member after it.
template <class T, size_t N>
void Offsets(T (&member)[N], unsigned first, unsigned width) {
    for (size_t i = 0; i < N; ++i) member[i] = static_cast<T>(first + width * i);
}

// Takes the field count from the array's type, so it can't differ from the table. The row keeps
// the address of the layout's data, so the layout has to outlive it; pass a named layout, not a
// temporary.
template <size_t N>
LayoutCase Row(const char* record, const std::array<FieldDescriptor, N>& layout,
               std::function<Bytes()> encoded, size_t size, std::vector<TextAt> texts = {}) {
    return LayoutCase{record, layout.data(), N, std::move(encoded), size, std::move(texts)};
}

TEST(Layouts, PutEveryMemberAtItsFileOffset) {
    // Each lambda starts from a zeroed record and sets every number to the offset where it
    // belongs. Two swapped fields then show up as two wrong numbers, and a member forgotten here
    // reads 0 instead of its offset. When a record gains a member, add it to its lambda with the
    // offset from the file format.
    const LayoutCase cases[] = {
        Row("ShipRecord", ShipRecordLayout,
            [] {
                ShipRecord r{};
                r.ShipNumber = 0;
                r.Owner = 2;
                memcpy(r.FriendlyCode, "FCD", 3);
                // The three-character code at offset 4 ends at 7, so this number and those after
                // it lie at odd offsets in the file.
                r.Warp = 7;
                r.WaypointDx = 9;
                r.WaypointDy = 11;
                r.X = 13;
                r.Y = 15;
                r.Engine = 17;
                r.Hull = 19;
                r.BeamType = 21;
                r.BeamCount = 23;
                r.BayCount = 25;
                r.TorpedoType = 27;
                r.Ammo = 29;
                r.LauncherCount = 31;
                r.Mission = 33;
                r.Enemy = 35;
                r.TowTarget = 37;
                r.Damage = 39;
                r.Crew = 41;
                r.Colonists = 43;
                // Twenty characters with the two blanks at the end, filling 45 to 64, so that
                // Neutronium follows at 65. The terminator is not copied.
                memcpy(r.Name, "Name at forty-five  ", 20);
                r.Neutronium = 65;
                r.Tritanium = 67;
                r.Duranium = 69;
                r.Molybdenum = 71;
                r.Supplies = 73;
                // Six words at 75 to 85, which puts UnloadPlanet at 87. Transfer has the same
                // form, from 89 to 99, with TransferShip at 101.
                Offsets(r.Unload, 75, 2);
                r.UnloadPlanet = 87;
                Offsets(r.Transfer, 89, 2);
                r.TransferShip = 101;
                r.InterceptTarget = 103;
                r.Money = 105;
                return EncodeRecord(ShipRecordLayout, r);
            },
            107, {{4, "FCD"}, {45, "Name at forty-five  "}}),
        Row("PlanetRecord", PlanetRecordLayout,
            [] {
                PlanetRecord p{};
                p.Owner = 0;
                p.Number = 2;
                memcpy(p.FriendlyCode, "pfc", 3);
                p.Mines = 7;
                p.Factories = 9;
                p.Defense = 11;
                // Cargo and Core step by 4 because their elements are 32-bit, while Density steps
                // by 2. Seven cargo amounts from 13 end at 41, where Core starts; its four end at
                // 57.
                Offsets(p.Cargo, 13, 4);
                Offsets(p.Core, 41, 4);
                Offsets(p.Density, 57, 2);
                p.ColonistTax = 65;
                p.NativeTax = 67;
                p.ColonistHappiness = 69;
                p.NativeHappiness = 71;
                p.NativeGovernment = 73;
                // A 32-bit number among 16-bit ones: NativeRace follows four bytes later, at 79.
                p.NativeClans = 75;
                p.NativeRace = 79;
                p.TemperatureCode = 81;
                p.BuildBase = 83;
                return EncodeRecord(PlanetRecordLayout, p);
            },
            85, {{4, "pfc"}}),
        Row(
            "StarbaseRecord", StarbaseRecordLayout,
            [] {
                StarbaseRecord b{};
                b.Planet = 0;
                b.Owner = 2;
                b.Defense = 4;
                b.Damage = 6;
                // The stock arrays lie one after another, so each start checks the length before
                // it: 4 tech words from 8 reach 16, 9 engine words reach 34, 20 hull words reach
                // 74, and three arrays of 10 words reach 134.
                Offsets(b.Tech, 8, 2);
                Offsets(b.EngineStock, 16, 2);
                Offsets(b.HullStock, 34, 2);
                Offsets(b.BeamStock, 74, 2);
                Offsets(b.LauncherStock, 94, 2);
                Offsets(b.TorpedoStock, 114, 2);
                b.Fighters = 134;
                b.ShipyardShip = 136;
                b.ShipyardAction = 138;
                b.Mission = 140;
                // Filled by position, so the offsets 142 to 152 also check the order in which
                // BuildOrder declares its six members.
                b.Build = BuildOrder{142, 144, 146, 148, 150, 152};
                b.BuildOrderExtra = 154;
                return EncodeRecord(StarbaseRecordLayout, b);
            },
            156),
        Row(
            "MinefieldRecord", MinefieldRecordLayout,
            [] {
                // Filled by position as well. The member at 6 takes four bytes, so the last one is
                // at 10 and the record ends at 12.
                return EncodeRecord(MinefieldRecordLayout, MinefieldRecord{0, 2, 4, 6, 10});
            },
            12),
        Row("GameHeader", GameHeaderLayout,
            [] {
                GameHeader g{};
                // The three kept areas take 24, 11 and 11 bytes, which brings PlayerActive to 46.
                // Its 11 words end at 68, where the first password area starts.
                memcpy(g.KeptBytes1, "first twenty-four bytes.", 24);
                memcpy(g.KeptBytes2, "eleven more", 11);
                memcpy(g.KeptBytes3, "and another", 11);
                Offsets(g.PlayerActive, 46, 2);
                // Different letters for the two areas of 110 bytes, so that swapping them would be
                // noticed. They end at 178 and 288.
                memset(g.PasswordArea1, 'P', sizeof g.PasswordArea1);
                memset(g.PasswordArea2, 'Q', sizeof g.PasswordArea2);
                return EncodeRecord(GameHeaderLayout, g);
            },
            288,
            {{0, "first twenty-four bytes."},
             {24, "eleven more"},
             {35, "and another"},
             {68, std::string(110, 'P')},
             {178, std::string(110, 'Q')}}),
        Row("TurnHeader", TurnHeaderLayout,
            [] {
                TurnHeader h{};
                memcpy(h.Timestamp, "12-31-209923:59:58", 18);
                // The number equals its offset, right behind the 18 characters of the timestamp.
                h.TurnNumber = 18;
                return EncodeRecord(TurnHeaderLayout, h);
            },
            20, {{0, "12-31-209923:59:58"}}),
        Row("HullSpec", HullSpecLayout,
            [] {
                HullSpec h{};
                memcpy(h.Name, "A hull name thirty chars long!", 30);
                // This list has to stay in file order, because the loop derives each value from
                // the position in it: Picture, at index 0, gets 30 and Cost, at index 14, gets 58.
                // With its two bytes the record ends at 60.
                uint16_t* numbers[] = {
                    &h.Picture,       &h.Reserved, &h.Tritanium,    &h.Duranium, &h.Molybdenum,
                    &h.FuelCapacity,  &h.Crew,     &h.EngineCount,  &h.Mass,     &h.TechLevel,
                    &h.CargoCapacity, &h.BayCount, &h.MaxLaunchers, &h.MaxBeams, &h.Cost};
                for (size_t i = 0; i < std::size(numbers); ++i)
                    *numbers[i] = static_cast<uint16_t>(30 + 2 * i);
                return EncodeRecord(HullSpecLayout, h);
            },
            60, {{0, "A hull name thirty chars long!"}}),
        Row("BeamSpec", BeamSpecLayout,
            [] {
                BeamSpec b{};
                memcpy(b.Name, "Beam named to twenty", 20);
                b.Cost = 20;
                b.Tritanium = 22;
                b.Duranium = 24;
                b.Molybdenum = 26;
                b.Mass = 28;
                b.TechLevel = 30;
                b.KillPower = 32;
                b.DamagePower = 34;
                return EncodeRecord(BeamSpecLayout, b);
            },
            36, {{0, "Beam named to twenty"}}),
        Row("TorpedoSpec", TorpedoSpecLayout,
            [] {
                TorpedoSpec t{};
                memcpy(t.Name, "Torpedo named twenty", 20);
                // The cost of the torpedo comes before that of the launcher; the two offsets keep
                // them from being confused.
                t.TorpedoCost = 20;
                t.LauncherCost = 22;
                t.Tritanium = 24;
                t.Duranium = 26;
                t.Molybdenum = 28;
                t.Mass = 30;
                t.TechLevel = 32;
                t.KillPower = 34;
                t.DamagePower = 36;
                return EncodeRecord(TorpedoSpecLayout, t);
            },
            38, {{0, "Torpedo named twenty"}}),
        Row("EngineSpec", EngineSpecLayout,
            [] {
                EngineSpec e{};
                memcpy(e.Name, "Engine named twenty.", 20);
                e.Cost = 20;
                e.Tritanium = 22;
                e.Duranium = 24;
                e.Molybdenum = 26;
                e.TechLevel = 28;
                // Nine 32-bit numbers from 30 to 62, ending the record at 66.
                Offsets(e.FuelUse, 30, 4);
                return EncodeRecord(EngineSpecLayout, e);
            },
            66, {{0, "Engine named twenty."}}),
        Row(
            "PlanetLocation", PlanetLocationLayout,
            [] {
                return EncodeRecord(PlanetLocationLayout, PlanetLocation{0, 2, 4});
            },
            6),
        Row("BuildQueueEntry", BuildQueueEntryLayout,
            [] {
                BuildQueueEntry q{};
                q.PlanetId = 0;
                // The six words of the order lie at 2 to 12, so OrderExtra follows at 14. Points
                // at 18 is 32-bit, which puts the extra bytes at 22.
                Offsets(q.Order, 2, 2);
                q.OrderExtra = 14;
                q.Owner = 16;
                q.Points = 18;
                memcpy(q.Extra, "xtra", 4);
                return EncodeRecord(BuildQueueEntryLayout, q);
            },
            26, {{22, "xtra"}}),
    };
    for (const LayoutCase& c : cases) {
        // Adds the record's name to each failure below, since all rows share the same checks.
        SCOPED_TRACE(c.record);
        const Bytes b = c.encoded();
        // Has to come before the other checks, which read at fixed offsets and would run past the
        // end of a shorter record. A wrong size ends the whole test, so later rows are not checked
        // until it is right.
        ASSERT_EQ(b.size(), c.size);
        ExpectNumbersAtTheirOffsets(c.table, c.count, b);
        // Compares exactly as many bytes as the expected text has, since texts in a record carry
        // no terminator.
        for (const TextAt& t : c.texts)
            EXPECT_EQ(std::string(b.begin() + static_cast<long>(t.offset),
                                  b.begin() + static_cast<long>(t.offset + t.text.size())),
                      t.text)
                << "at " << t.offset;
    }
}

// Each layout as the host's file formats give it: its entries, how many of
// each kind, and the bytes of a record.
TEST(Layouts, HaveTheEntriesOfTheFileFormats) {
    struct Case {
        const char* record;
        const FieldDescriptor* table;
        size_t count;
        // Entries of FIELD_BYTES, FIELD_INT16, FIELD_INT32, FIELD_INT16_AS_32.
        std::array<size_t, 4> kinds;
        uint32_t size;
    };
    auto row = [](const char* record, const auto& layout, std::array<size_t, 4> kinds,
                  uint32_t size) {
        return Case{record, layout.data(), layout.size(), kinds, size};
    };
    const Case cases[] = {
        row("ship", ShipRecordLayout, {2, 39, 0, 3}, 107),
        row("planet", PlanetRecordLayout, {1, 13, 12, 4}, 85),
        row("starbase", StarbaseRecordLayout, {0, 75, 0, 3}, 156),
        row("minefield", MinefieldRecordLayout, {0, 2, 1, 2}, 12),
        row("game header", GameHeaderLayout, {5, 0, 0, 11}, 288),
        row("hull", HullSpecLayout, {1, 15, 0, 0}, 60),
        row("engine", EngineSpecLayout, {1, 5, 9, 0}, 66),
        row("beam", BeamSpecLayout, {1, 8, 0, 0}, 36),
        row("torpedo", TorpedoSpecLayout, {1, 9, 0, 0}, 38),
        row("planet position", PlanetLocationLayout, {0, 2, 0, 1}, 6),
        row("turn header", TurnHeaderLayout, {1, 1, 0, 0}, 20),
        row("build queue entry", BuildQueueEntryLayout, {1, 7, 1, 2}, 26),
        row("planet name", PlanetNameLayout, {1, 0, 0, 0}, 20),
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        std::array<size_t, 4> kinds{};
        uint32_t size = 0;
        for (size_t i = 0; i < c.count; ++i) {
            ASSERT_LT(c.table[i].Kind, 4u);
            ++kinds[c.table[i].Kind];
            size += FieldFileWidth(c.table[i]);
            if (c.table[i].Kind != FIELD_BYTES) {
                EXPECT_EQ(c.table[i].Length, 1u) << i;
            }
        }
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(size, c.size);
    }
    static_assert(ShipRecordLayout.size() == 44 && PlanetRecordLayout.size() == 30 &&
                  StarbaseRecordLayout.size() == 78 && MinefieldRecordLayout.size() == 5 &&
                  GameHeaderLayout.size() == 16 && HullSpecLayout.size() == 16 &&
                  EngineSpecLayout.size() == 15 && BeamSpecLayout.size() == 9 &&
                  TorpedoSpecLayout.size() == 10 && PlanetLocationLayout.size() == 3 &&
                  TurnHeaderLayout.size() == 2 && BuildQueueEntryLayout.size() == 11);
}

}  // namespace
