// hostkit diff in-process: two turns of one game written here with known
// changes, compared through the command's own entry point in a child
// process (the command restarts the kit as it goes).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hkcmd/command.h"
#include "hkcmd/game.h"
#include "kit/core/doscvt.h"
#include "kit/data/mines.h"
#include "kit/data/planet.h"
#include "kit/data/ship.h"
#include "kit/data/starbase.h"
#include "tests/support/fixture.h"
#include "tests/support/hostkitrun.h"
#include "tests/support/isolate.h"
#include "tests/support/json.h"
#include "tests/support/terminal.h"
#include "tools/samplegame.h"

using namespace hostkit;

namespace {

using testjson::Json;

struct DiffRun {
    int Status = -1;
    std::string Out;
    std::string Messages;
};

DiffRun RunDiff(const std::string& oldDir, const std::string& newDir,
                hkcmd::DiffFormat format = hkcmd::DIFF_JSON, int toTerminal = 0) {
    ChildResult c = RunIsolated([&] {
        hkcmd::DiffRequest request;
        request.OldDir = oldDir;
        request.NewDir = newDir;
        request.Format = format;
        request.OutputToTerminal = request.MessagesToTerminal = toTerminal;
        std::string out;
        std::string messages;
        int status = hkcmd::Diff(request, &out, &messages);
        fputs(out.c_str(), stdout);
        fputs(messages.c_str(), stderr);
        fflush(nullptr);
        _exit(status);
    });
    return {c.status, c.out, c.err};
}

// Reads record `n` of a host file, lets `edit` change it, writes it back.
template <class R, size_t N>
void EditRecord(const std::string& path, long first, const std::array<FieldDescriptor, N>& layout,
                uint16_t n, const std::function<void(R&)>& edit) {
    FILE* f = fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr) << path;
    const long offset = first + static_cast<long>(n - 1) * LayoutFileSize(layout);
    R record{};
    ASSERT_EQ(fseek(f, offset, SEEK_SET), 0);
    ASSERT_EQ(ReadRecord(layout.data(), static_cast<uint16_t>(N), &record, f), 1);
    edit(record);
    ASSERT_EQ(fseek(f, offset, SEEK_SET), 0);
    ASSERT_EQ(WriteRecord(layout.data(), static_cast<uint16_t>(N), &record, f), 1);
    ASSERT_EQ(fclose(f), 0);
}

void EditPlanet(const GameDir& dir, uint16_t n, const std::function<void(PlanetRecord&)>& edit) {
    EditRecord<PlanetRecord>(dir.File("pdata.hst"), 2, PlanetRecordLayout, n, edit);
}
void EditShip(const GameDir& dir, uint16_t n, const std::function<void(ShipRecord&)>& edit) {
    EditRecord<ShipRecord>(dir.File("ship.hst"), 2, ShipRecordLayout, n, edit);
}
void EditStarbase(const GameDir& dir, uint16_t n,
                  const std::function<void(StarbaseRecord&)>& edit) {
    EditRecord<StarbaseRecord>(dir.File("bdata.hst"), 2, StarbaseRecordLayout, n, edit);
}
void EditMinefield(const GameDir& dir, uint16_t n,
                   const std::function<void(MinefieldRecord&)>& edit) {
    EditRecord<MinefieldRecord>(dir.File("mines.hst"), 0, MinefieldRecordLayout, n, edit);
}

// The small game (hull h has tech level (h - 1) % 10 + 1; planets, starbases
// 1..11 and minefields 1..5 of the race with their number) at `turn`.
SampleGame Turn(uint16_t turn, std::vector<SampleShip> ships) {
    SampleGame g = MakeSmallGame();
    g.WithTurnHeader = 1;
    g.WithAuxData = 1;
    g.Turn = turn;
    g.Ships = std::move(ships);
    return g;
}

// Turn 41, and turn 42 with one change of every kind.
void WriteTwoTurns(const GameDir& before, const GameDir& after) {
    ASSERT_TRUE(WriteSampleGame(
        before.path(), Turn(41, {{1, 1, 10}, {2, 2, 3}, {3, 3, 5}, {4, 1, 7}, {6, 5, 1}})));
    ASSERT_TRUE(WriteSampleGame(after.path(), Turn(42, {{1, 1, 10},
                                                        {3, 4, 5},      // captured
                                                        {4, 1, 8},      // rebuilt
                                                        {5, 2, 20},     // new
                                                        {6, 5, 1}})));  // only moved
    EditShip(after, 6, [](ShipRecord& s) { s.X = static_cast<uint16_t>(s.X + 50); });
    // Race 10 holds nothing in either turn.
    for (const GameDir* dir : {&before, &after})
        EditPlanet(*dir, 10, [](PlanetRecord& p) { p.Owner = 0; });
    EditPlanet(after, 3, [](PlanetRecord& p) { p.Owner = 4; });
    EditPlanet(after, 11, [](PlanetRecord& p) { p.Owner = 0; });
    EditPlanet(after, 20, [](PlanetRecord& p) { p.Owner = 2; });
    EditStarbase(after, 3, [](StarbaseRecord& b) { b.Owner = 4; });
    EditStarbase(after, 7, [](StarbaseRecord& b) { b = StarbaseRecord{}; });
    EditStarbase(after, 20, [](StarbaseRecord& b) {
        b.Planet = 20;
        b.Owner = 2;
    });
    EditMinefield(after, 1, [](MinefieldRecord& m) { m.Units -= 100; });  // decayed only
    EditMinefield(after, 2, [](MinefieldRecord& m) { m = MinefieldRecord{}; });
    EditMinefield(after, 3, [](MinefieldRecord& m) { m.X = static_cast<uint16_t>(m.X + 10); });
    EditMinefield(after, 4, [](MinefieldRecord& m) { m.Owner = 9; });
    EditMinefield(after, 8, [](MinefieldRecord& m) {
        m.X = 2000;
        m.Y = 2100;
        m.Owner = 6;
        m.Units = 900;
        m.Type = 1;
    });
}

int IntOf(const Json& j) { return static_cast<int>(j.Int()); }

std::vector<int> Numbers(const Json& list, const char* key) {
    std::vector<int> numbers;
    for (const Json& item : list.Items()) numbers.push_back(IntOf(item[key]));
    return numbers;
}

TEST(HostkitGame, MismatchNamesTheFirstDifference) {
    hkcmd::GameIdentity here;
    here.Name = "Test Game";
    for (size_t r = 1; r <= 11; ++r) here.Adjectives[r] = "Race " + std::to_string(r);
    struct Case {
        std::string Name;
        int Race;
        std::string Adjective;
        std::string Why;
    };
    const Case cases[] = {
        {"Test Game", 1, "Race 1", ""},
        {"Test Game", 11, "Race 11", ""},
        {"Test Game", 0, "anything", ""},  // race 0 names no race
        {"Test Game", 12, "anything", ""},
        {"Test game", 3, "Race 3", "'Test game' there, 'Test Game' here"},
        {"Test Game", 1, "Race 1 ", "race 1 is 'Race 1 ' there, 'Race 1' here"},
        {"Test Game", 11, "Race 10", "race 11 is 'Race 10' there, 'Race 11' here"},
        {"Other", 11, "Race 10", "'Other' there, 'Test Game' here"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hkcmd::GameMismatch(here, c.Name, c.Race, c.Adjective), c.Why)
            << c.Name << " " << c.Race;
    hkcmd::GameIdentity other = here;
    EXPECT_EQ(hkcmd::GameMismatch(here, "a", other, "b"), "");
    other.Adjectives[11] = "Last";
    EXPECT_EQ(hkcmd::GameMismatch(here, "in A", other, "in B"),
              "race 11 is 'Race 11' in A, 'Last' in B");
    other.Name = "Renamed";
    EXPECT_EQ(hkcmd::GameMismatch(here, "in A", other, "in B"), "'Test Game' in A, 'Renamed' in B");
}

// A path or a game's names can be longer than any buffer: nothing is cut,
// at and around the length written on the first try too.
TEST(HostkitGame, FormatKeepsTextsOfAnyLength) {
    EXPECT_EQ(hkcmd::Format("%s", ""), "");
    for (size_t length :
         {size_t{1}, size_t{254}, size_t{255}, size_t{256}, size_t{257}, size_t{5000}}) {
        const std::string name(length, 'n');
        EXPECT_EQ(hkcmd::Format("'%s' is %d", name.c_str(), -7), "'" + name + "' is -7") << length;
        EXPECT_EQ(hkcmd::Format("%s", name.c_str()), name) << length;
    }
    EXPECT_EQ(hkcmd::Format("race %2d %-12s|", 3, "Calvessan"), "race  3 Calvessan   |");
}

TEST(HostkitDiff, TellsEveryKindOfChange) {
    GameDir before;
    GameDir after;
    WriteTwoTurns(before, after);
    DiffRun r = RunDiff(before.path(), after.path());
    ASSERT_EQ(r.Status, 0) << r.Messages;
    EXPECT_EQ(r.Messages, "");
    const Json j = Json::Parse(r.Out);
    ASSERT_TRUE(j.Exists()) << r.Out;
    EXPECT_EQ(j["game"], "Test Game");
    EXPECT_EQ(j["old"]["turn"], 41);
    EXPECT_EQ(j["new"]["turn"], 42);
    EXPECT_EQ(j["new"]["dir"], after.path());

    const Json ships = j["ships"];
    EXPECT_EQ(Numbers(ships["appeared"], "ship"), (std::vector<int>{4, 5}));
    EXPECT_EQ(Numbers(ships["disappeared"], "ship"), (std::vector<int>{2, 4}));
    EXPECT_EQ(Numbers(ships["changed_owner"], "ship"), (std::vector<int>{3}));
    // The rebuilt slot: the old hull where it was, the new hull where it is.
    const Json gone = ships["disappeared"][1];
    const Json built = ships["appeared"][0];
    EXPECT_EQ(gone["hull"], 7);
    EXPECT_EQ(gone["hull_name"], "Carrier 7");
    EXPECT_EQ(built["hull"], 8);
    EXPECT_EQ(built["owner"], 1);
    EXPECT_EQ(built["adjective"], "Aurelian");
    EXPECT_EQ(ships["appeared"][1]["owner"], 2);
    const Json captured = ships["changed_owner"][0];
    EXPECT_EQ(captured["old_owner"], 3);
    EXPECT_EQ(captured["old_adjective"], "Calvessan");
    EXPECT_EQ(captured["new_owner"], 4);
    EXPECT_EQ(captured["new_adjective"], "Dorathi");
    EXPECT_EQ(captured["hull"], 5);

    struct OwnerCase {
        const char* Section;
        const char* Key;
        std::vector<std::vector<int>> Changes;  // number, old owner, new owner
    };
    const OwnerCase owners[] = {
        {"planets", "planet", {{3, 3, 4}, {11, 11, 0}, {20, 0, 2}}},
        {"starbases", "starbase", {{3, 3, 4}, {7, 7, 0}, {20, 0, 2}}},
    };
    for (const OwnerCase& c : owners) {
        SCOPED_TRACE(c.Section);
        std::vector<std::vector<int>> seen;
        for (const Json& o : j[c.Section].Items())
            seen.push_back({IntOf(o[c.Key]), IntOf(o["old_owner"]), IntOf(o["new_owner"])});
        EXPECT_EQ(seen, c.Changes);
    }
    EXPECT_EQ(j["planets"][0]["name"], "Planet 3");
    EXPECT_TRUE(j["planets"][2]["old_adjective"].IsNull());

    EXPECT_EQ(Numbers(j["minefields"]["laid"], "minefield"), (std::vector<int>{3, 4, 8}));
    EXPECT_EQ(Numbers(j["minefields"]["swept"], "minefield"), (std::vector<int>{2, 3, 4}));
    const Json laid = j["minefields"]["laid"][2];
    EXPECT_EQ(laid["owner"], 6);
    EXPECT_EQ(laid["x"], 2000);
    EXPECT_EQ(laid["units"], 900);
    EXPECT_EQ(laid["web"], true);
    EXPECT_EQ(j["minefields"]["laid"][1]["owner"], 9);
    EXPECT_EQ(j["minefields"]["swept"][2]["owner"], 4);
    EXPECT_EQ(j["minefields"]["laid"][0]["x"], 1142);
    EXPECT_EQ(j["minefields"]["swept"][1]["x"], 1132);

    // Race, then ships, planets and score, old and new.
    const std::vector<std::vector<int>> races = {
        {1, 2, 2, 1, 1, 17, 18}, {2, 1, 1, 1, 2, 3, 10}, {3, 1, 0, 1, 0, 5, 0},
        {4, 0, 1, 1, 2, 0, 5},   {5, 1, 1, 1, 1, 1, 1},  {6, 0, 0, 1, 1, 0, 0},
        {7, 0, 0, 1, 1, 0, 0},   {8, 0, 0, 1, 1, 0, 0},  {9, 0, 0, 1, 1, 0, 0},
        {11, 0, 0, 1, 0, 0, 0},
    };
    std::vector<std::vector<int>> seen;
    for (const Json& race : j["races"].Items()) {
        seen.push_back({IntOf(race["race"]), IntOf(race["ships"]["old"]),
                        IntOf(race["ships"]["new"]), IntOf(race["planets"]["old"]),
                        IntOf(race["planets"]["new"]), IntOf(race["score"]["old"]),
                        IntOf(race["score"]["new"])});
        EXPECT_EQ(race["score"]["change"].Int(),
                  race["score"]["new"].Int() - race["score"]["old"].Int());
    }
    EXPECT_EQ(seen, races);
}

TEST(HostkitDiff, TextNamesEachChangeOnALine) {
    GameDir before;
    GameDir after;
    WriteTwoTurns(before, after);
    DiffRun r = RunDiff(before.path(), after.path(), hkcmd::DIFF_TEXT);
    ASSERT_EQ(r.Status, 0) << r.Messages;
    EXPECT_EQ(r.Out,
              "Test Game: turn 41 -> turn 42\n"
              "ships appeared: 2\n"
              "  ship 4: Aurelian Battleship 8 (hull 8) at (1220, 1740)\n"
              "  ship 5: Bryndic Leviathan 20 (hull 20) at (1264, 1888)\n"
              "ships disappeared: 2\n"
              "  ship 2: Bryndic Freighter 3 (hull 3) at (1132, 1444)\n"
              "  ship 4: Aurelian Carrier 7 (hull 7) at (1220, 1740)\n"
              "ships that changed owner: 1\n"
              "  ship 3: Destroyer 5 (hull 5) at (1176, 1592), Calvessan -> Dorathi\n"
              "planets that changed owner: 3\n"
              "  planet 3 (Planet 3): Calvessan -> Dorathi\n"
              "  planet 11 (Planet 11): Kethran -> none\n"
              "  planet 20 (Planet 20): none -> Bryndic\n"
              "starbases that changed owner: 3\n"
              "  starbase 3 (Planet 3): Calvessan -> Dorathi\n"
              "  starbase 7 (Planet 7): Galmoran -> none\n"
              "  starbase 20 (Planet 20): none -> Bryndic\n"
              "minefields laid: 3\n"
              "  minefield 3: Calvessan at (1142, 1444), 7500 units\n"
              "  minefield 4: Ixilite at (1176, 1592), 10000 units\n"
              "  minefield 8: Fenwrith at (2000, 2100), 900 units, web\n"
              "minefields swept: 3\n"
              "  minefield 2: Bryndic at (1088, 1296), 5000 units\n"
              "  minefield 3: Calvessan at (1132, 1444), 7500 units\n"
              "  minefield 4: Dorathi at (1176, 1592), 10000 units\n"
              "races: 10\n"
              "  race  1 Aurelian     ships 2 -> 2 (+0), planets 1 -> 1 (+0), score 17 -> 18 (+1)\n"
              "  race  2 Bryndic      ships 1 -> 1 (+0), planets 1 -> 2 (+1), score 3 -> 10 (+7)\n"
              "  race  3 Calvessan    ships 1 -> 0 (-1), planets 1 -> 0 (-1), score 5 -> 0 (-5)\n"
              "  race  4 Dorathi      ships 0 -> 1 (+1), planets 1 -> 2 (+1), score 0 -> 5 (+5)\n"
              "  race  5 Eskari       ships 1 -> 1 (+0), planets 1 -> 1 (+0), score 1 -> 1 (+0)\n"
              "  race  6 Fenwrith     ships 0 -> 0 (+0), planets 1 -> 1 (+0), score 0 -> 0 (+0)\n"
              "  race  7 Galmoran     ships 0 -> 0 (+0), planets 1 -> 1 (+0), score 0 -> 0 (+0)\n"
              "  race  8 Hesperine    ships 0 -> 0 (+0), planets 1 -> 1 (+0), score 0 -> 0 (+0)\n"
              "  race  9 Ixilite      ships 0 -> 0 (+0), planets 1 -> 1 (+0), score 0 -> 0 (+0)\n"
              "  race 11 Kethran      ships 0 -> 0 (+0), planets 1 -> 0 (-1), score 0 -> 0 (+0)\n");
}

TEST(HostkitDiff, TwoCopiesOfOneTurnShowNothingChanged) {
    GameDir before;
    GameDir after;
    WriteTwoTurns(before, after);
    DiffRun r = RunDiff(after.path(), after.path());
    ASSERT_EQ(r.Status, 0) << r.Messages;
    const Json j = Json::Parse(r.Out);
    ASSERT_TRUE(j.Exists()) << r.Out;
    for (const char* list : {"appeared", "disappeared", "changed_owner"})
        EXPECT_EQ(j["ships"][list], Json::Parse("[]")) << list;
    EXPECT_EQ(j["planets"], Json::Parse("[]"));
    EXPECT_EQ(j["starbases"], Json::Parse("[]"));
    EXPECT_EQ(j["minefields"]["laid"], Json::Parse("[]"));
    EXPECT_EQ(j["minefields"]["swept"], Json::Parse("[]"));
    for (const Json& race : j["races"].Items())
        for (const char* what : {"ships", "planets", "score"})
            EXPECT_EQ(race[what]["change"], 0) << race["race"] << " " << what;
}

TEST(HostkitDiff, RefusesWhatIsNotTwoTurnsOfOneGame) {
    struct Case {
        const char* Name;
        std::function<void(SampleGame&)> Change;  // of the new turn
        const char* Remove;                       // a file of the new turn; null: none
        std::string Message;
    };
    const Case cases[] = {
        {"another game name",
         [](SampleGame& g) { g.Pconfig = "% korvan\r\nGameName = Other Game\r\n"; }, nullptr,
         "are two different games ('Test Game' in the old turn, 'Other Game' in the new turn); "
         "nothing compared"},
        {"another race", [](SampleGame& g) { g.Adjectives[5] = "Zorvian"; }, nullptr,
         "are two different games (race 5 is 'Eskari' in the old turn, 'Zorvian' in the new "
         "turn); nothing compared"},
        {"new turn without ships", [](SampleGame&) {}, "ship.hst", "could not be loaded"},
        {"new turn with a short ship file", [](SampleGame&) {}, "", "Can't read file 'ship.hst'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        GameDir before;
        GameDir after;
        ASSERT_TRUE(WriteSampleGame(before.path(), Turn(41, {{1, 1, 10}})));
        SampleGame g = Turn(42, {{1, 1, 10}});
        c.Change(g);
        ASSERT_TRUE(WriteSampleGame(after.path(), g));
        if (c.Remove && *c.Remove) std::remove(after.File(c.Remove).c_str());
        if (c.Remove && !*c.Remove) after.Resize("ship.hst", 1000);
        for (int swapped = 0; swapped <= 1; ++swapped) {
            DiffRun r = swapped ? RunDiff(after.path(), before.path())
                                : RunDiff(before.path(), after.path());
            EXPECT_EQ(r.Status, 1) << r.Messages;
            EXPECT_EQ(r.Out, "") << swapped;
            if (!swapped) {
                EXPECT_NE(r.Messages.find(c.Message), std::string::npos) << r.Messages;
                EXPECT_NE(r.Messages.find("Error: "), std::string::npos) << r.Messages;
            }
        }
    }
}

TEST(HostkitDiff, OddOwnersAndHullsAreToldAsTheyAre) {
    GameDir before;
    GameDir after;
    ASSERT_TRUE(WriteSampleGame(before.path(), Turn(7, {})));
    ASSERT_TRUE(WriteSampleGame(after.path(), Turn(8, {{9, 12, 10}, {10, 3, 200}})));
    EditPlanet(after, 30, [](PlanetRecord& p) { p.Owner = 40; });
    EditMinefield(after, 9, [](MinefieldRecord& m) {
        m.Owner = 77;
        m.Units = 1;
    });
    DiffRun r = RunDiff(before.path(), after.path());
    ASSERT_EQ(r.Status, 0) << r.Messages;
    // The tally's warnings, marked with the turn they come from.
    EXPECT_NE(
        r.Messages.find(after.path() + ": Warning: ship 9 left out of the scores: owner 12\n"),
        std::string::npos)
        << r.Messages;
    const Json j = Json::Parse(r.Out);
    ASSERT_TRUE(j.Exists()) << r.Out;
    const Json appeared = j["ships"]["appeared"];
    ASSERT_EQ(appeared.Size(), 2u);
    EXPECT_TRUE(appeared[0]["adjective"].IsNull());
    EXPECT_EQ(appeared[0]["owner"], 12);
    EXPECT_TRUE(appeared[1]["hull_name"].IsNull());
    EXPECT_EQ(appeared[1]["hull"], 200);
    EXPECT_EQ(j["planets"][0]["new_owner"], 40);
    EXPECT_EQ(j["minefields"]["laid"][0]["owner"], 77);
    // Neither ship counts for a race: no race gained ships or score.
    for (const Json& race : j["races"].Items()) {
        EXPECT_EQ(race["ships"]["change"], 0) << race["race"];
        EXPECT_EQ(race["score"]["change"], 0) << race["race"];
    }

    DiffRun text = RunDiff(before.path(), after.path(), hkcmd::DIFF_TEXT);
    ASSERT_EQ(text.Status, 0);
    EXPECT_NE(text.Out.find("  ship 9: player 12 Leviathan 10 (hull 10) at "), std::string::npos)
        << text.Out;
    EXPECT_NE(text.Out.find("  ship 10: Calvessan hull 200 at "), std::string::npos) << text.Out;
    EXPECT_NE(text.Out.find("  planet 30 (Planet 30): none -> player 40\n"), std::string::npos)
        << text.Out;
}

// Bytes a terminal would act on: 0 to 31 but the line feed, and 127.
bool HasTerminalControl(const std::string& text) {
    for (char c : text)
        if ((c >= 0 && c < 0x20 && c != '\n') || c == 0x7F) return true;
    return false;
}

// Names from the game's files that carry escape sequences and a bell: the
// race of a ship and a planet that change hands, and the other game's race.
TEST(HostkitDiff, TheGamesControlBytesReachATerminalAsGlyphs) {
    GameDir before;
    GameDir after;
    GameDir other;
    const std::string race = "Red\x1b[2J";  // clears the screen
    const std::string planet = "Bell\x07\x1b]0;x";
    for (const GameDir* dir : {&before, &after, &other}) {
        SampleGame g =
            Turn(dir == &before ? 41 : 42, {{1, dir == &before ? uint16_t{1} : uint16_t{3}, 10}});
        g.Adjectives[3] = race;
        if (dir == &other) g.Adjectives[5] = "Zor\x1b[5mvian";
        ASSERT_TRUE(WriteSampleGame(dir->path(), g));
    }
    EditPlanet(after, 3, [](PlanetRecord& p) { p.Owner = 1; });
    FILE* names = fopen(after.File("planet.nm").c_str(), "r+b");
    ASSERT_NE(names, nullptr);
    ASSERT_EQ(fseek(names, 2 * 20, SEEK_SET), 0);
    char field[20] = {};
    memcpy(field, planet.data(), planet.size());
    ASSERT_EQ(fwrite(field, 1, sizeof field, names), sizeof field);
    ASSERT_EQ(fclose(names), 0);

    // Files and pipes get the game's bytes; a terminal their glyphs (ESC as
    // U+2190, BEL as U+2022), and nothing else of the text changes.
    DiffRun piped = RunDiff(before.path(), after.path(), hkcmd::DIFF_TEXT);
    ASSERT_EQ(piped.Status, 0) << piped.Messages;
    EXPECT_NE(piped.Out.find("planet 3 (" + planet + "): " + race + " -> Aurelian"),
              std::string::npos)
        << piped.Out;
    DiffRun shown = RunDiff(before.path(), after.path(), hkcmd::DIFF_TEXT, 1);
    ASSERT_EQ(shown.Status, 0) << shown.Messages;
    EXPECT_FALSE(HasTerminalControl(shown.Out)) << shown.Out;
    EXPECT_EQ(shown.Out, hkcmd::TerminalText(piped.Out));
    EXPECT_NE(shown.Out.find("planet 3 (Bell\u2022\u2190]0;x): Red\u2190[2J -> Aurelian"),
              std::string::npos)
        << shown.Out;
    // JSON escapes them itself: the same document either way.
    DiffRun json = RunDiff(before.path(), after.path(), hkcmd::DIFF_JSON, 1);
    EXPECT_EQ(json.Out, RunDiff(before.path(), after.path()).Out);
    EXPECT_NE(json.Out.find("Red\\u001B[2J"), std::string::npos) << json.Out;

    // The message that names two different games.
    DiffRun refused = RunDiff(before.path(), other.path(), hkcmd::DIFF_TEXT, 1);
    EXPECT_EQ(refused.Status, 1);
    EXPECT_NE(refused.Messages.find("race 5 is 'Eskari' in the old turn, 'Zor\u2190[5mvian'"),
              std::string::npos)
        << refused.Messages;
    EXPECT_FALSE(HasTerminalControl(refused.Messages)) << refused.Messages;
    EXPECT_NE(RunDiff(before.path(), other.path()).Messages.find("Zor\x1b[5mvian"),
              std::string::npos);

    // The program asks its own descriptors: on a terminal both outputs are
    // shown.
    ChildResult screen = RunOnTerminal({HostkitBinary(), "diff", before.path(), after.path()}, "");
    EXPECT_EQ(screen.status, 0);
    EXPECT_EQ(screen.out, shown.Out);
    ChildResult screenRefused =
        RunOnTerminal({HostkitBinary(), "diff", before.path(), other.path()}, "");
    EXPECT_EQ(screenRefused.status, 1);
    EXPECT_NE(screenRefused.out.find("two different games"), std::string::npos)
        << screenRefused.out;
    EXPECT_FALSE(HasTerminalControl(screenRefused.out)) << screenRefused.out;
}

// The built program: the same document as in-process, its statuses, and a
// document that cannot be written is not a success.
TEST(HostkitDiffProgram, RunsFromTheCommandLine) {
    GameDir before;
    GameDir after;
    WriteTwoTurns(before, after);
    auto hostkit = [](std::vector<std::string> args, const ProgramOptions& options = {}) {
        args.insert(args.begin(), HostkitBinary());
        return RunProgramWith(args, "", options);
    };
    ChildResult text = hostkit({"diff", before.path(), after.path()});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, RunDiff(before.path(), after.path(), hkcmd::DIFF_TEXT).Out);
    EXPECT_EQ(text.err, "");
    ChildResult json =
        hostkit({"diff", "--format", "json", "--root", after.path(), before.path(), after.path()});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out, RunDiff(before.path(), after.path()).Out);

    GameDir other;
    SampleGame g = Turn(42, {});
    g.Pconfig = "% korvan\r\nGameName = Other Game\r\n";
    ASSERT_TRUE(WriteSampleGame(other.path(), g));
    ChildResult refused = hostkit({"diff", before.path(), other.path()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("two different games"), std::string::npos) << refused.err;

    ProgramOptions full;
    full.stdoutPath = "/dev/full";
    ChildResult unwritten = hostkit({"diff", before.path(), after.path()}, full);
    EXPECT_EQ(unwritten.status, 1);
    EXPECT_NE(unwritten.err.find("standard output"), std::string::npos) << unwritten.err;

    const std::vector<std::vector<std::string>> usage = {
        {"diff"},
        {"diff", before.path()},
        {"diff", "--format", "xml", before.path(), after.path()},
        {"diff", before.path(), after.path(), "third"},
    };
    for (const std::vector<std::string>& args : usage) {
        ChildResult r = hostkit(args);
        EXPECT_EQ(r.status, 2) << args.size();
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
