// End-to-end runs of hostkit set, restore and copy on games written by the
// tests' own code: what each writes, byte for byte, and what each refuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "kit/data/loadseq.h"
#include "kit/data/records.h"
#include "tests/support/auxfile.h"
#include "tests/support/fixture.h"
#include "tests/support/hostkitrun.h"
#include "tests/support/isolate.h"
#include "tests/support/json.h"
#include "tools/samplegame.h"

namespace {

using testjson::Json;
using Snapshot = std::map<std::string, Bytes>;  // file name -> bytes

// The file layout as the host writes ship.hst: a leading word, then 107
// bytes a ship; an independent account, not the kit's tables.
constexpr size_t kShipRecord = 107;
constexpr size_t ShipAt(unsigned ship) { return 2 + (ship - 1) * kShipRecord; }
constexpr size_t kOwnerAt = 2;            // after the ship number
constexpr size_t kNameAt = 45;            // after 3 bytes of friendly code and 21 words
constexpr size_t kUnloadAt = 65 + 5 * 2;  // after the name and five cargo words

ChildResult Hostkit(std::vector<std::string> args) {
    args.insert(args.begin(), HostkitBinary());
    return RunProgram(args);
}

Snapshot Files(const std::string& dir) {
    Snapshot files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        std::ifstream in(entry.path(), std::ios::binary);
        files[name] = Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// The offsets where two files differ.
std::vector<size_t> Differences(const Bytes& a, const Bytes& b) {
    std::vector<size_t> at;
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
        if (i >= a.size() || i >= b.size() || a[i] != b[i]) at.push_back(i);
    return at;
}

// The sample game with 40 ships; `ship` gets a ship in use.
SampleGame WriteGame(const GameDir& dir, unsigned* ship = nullptr,
                     SampleGame game = MakeSampleGame(40)) {
    EXPECT_TRUE(WriteSampleGame(dir.path(), game));
    if (ship) *ship = game.Ships.at(3).Slot;
    return game;
}

uint16_t Word(const Bytes& b, size_t at) {
    return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

Json ParseOut(const ChildResult& r) {
    Json j = Json::Parse(r.out);
    EXPECT_TRUE(j.Exists()) << r.out;
    return j;
}

std::string Dump(const GameDir& dir, std::vector<std::string> files, bool all = false) {
    std::vector<std::string> args = {"dump", dir.path()};
    if (all) args.insert(args.begin() + 1, "--all");
    args.insert(args.end(), files.begin(), files.end());
    ChildResult r = Hostkit(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

TEST(HostkitSet, OneFieldChangesExactlyItsBytesAndKeepsABackup) {
    GameDir dir;
    unsigned ship = 0;
    WriteGame(dir, &ship);
    const Snapshot before = Files(dir.path());
    const uint16_t owner = Word(before.at("ship.hst"), ShipAt(ship) + kOwnerAt);
    const uint16_t next = owner % 11 + 1;

    ChildResult r =
        Hostkit({"set", dir.path(), "ship", std::to_string(ship), "owner=" + std::to_string(next)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("ship " + std::to_string(ship) + " owner: " + std::to_string(owner) +
                         " -> " + std::to_string(next) + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("wrote " + dir.File("ship.hst")), std::string::npos) << r.out;

    const Snapshot after = Files(dir.path());
    EXPECT_EQ(Differences(before.at("ship.hst"), after.at("ship.hst")),
              std::vector<size_t>{ShipAt(ship) + kOwnerAt});
    EXPECT_EQ(Word(after.at("ship.hst"), ShipAt(ship) + kOwnerAt), next);
    // The old file kept beside it; nothing else touched.
    ASSERT_TRUE(after.count("ship.hst.bak"));
    EXPECT_EQ(after.at("ship.hst.bak"), before.at("ship.hst"));
    for (const auto& [name, bytes] : before) {
        if (name != "ship.hst") {
            EXPECT_EQ(after.at(name), bytes) << name;
        }
    }
    EXPECT_EQ(after.size(), before.size() + 1);

    // The same value again: nothing to change, nothing written.
    const Snapshot now = Files(dir.path());
    r = Hostkit({"set", "--no-backup", dir.path(), "ship", std::to_string(ship),
                 "owner=" + std::to_string(next)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "nothing to change in " + dir.path() + "\n");
    EXPECT_EQ(Files(dir.path()), now);
}

// Texts go in as UTF-8 and land in the code page, padded; arrays take one
// element by index or all of them as a list.
TEST(HostkitSet, TextsAndArrays) {
    GameDir dir;
    unsigned ship = 0;
    WriteGame(dir, &ship);
    const Bytes before = dir.ReadBytes("ship.hst");
    ChildResult r = Hostkit({"set", "--no-backup", dir.path(), "ship", std::to_string(ship),
                             "name=\xC3\x87"
                             "a va \xC3\x9F",
                             "unload[2]=33"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(dir.Exists("ship.hst.bak"));
    const Bytes after = dir.ReadBytes("ship.hst");
    const size_t name = ShipAt(ship) + kNameAt;
    const std::string expected = Padded(
        "\x80"
        "a va \xE1",
        20);
    EXPECT_EQ(std::string(after.begin() + static_cast<long>(name),
                          after.begin() + static_cast<long>(name + 20)),
              expected);
    EXPECT_EQ(Word(after, ShipAt(ship) + kUnloadAt + 4), 33);
    for (size_t at : Differences(before, after)) {
        const bool inName = at >= name && at < name + 20;
        const bool inUnload = at == ShipAt(ship) + kUnloadAt + 4;
        EXPECT_TRUE(inName || inUnload) << "byte " << at;
    }
    // dump shows the text as given.
    Json dump = Json::Parse(Dump(dir, {"ship.hst"}));
    bool found = false;
    for (const Json& rec : dump[0]["records"].Items()) {
        if (rec["number"].Int() != ship) continue;
        found = true;
        EXPECT_EQ(rec["name"].String(),
                  "\xC3\x87"
                  "a va \xC3\x9F");
    }
    EXPECT_TRUE(found);

    // The same text with blanks after it: the same bytes, nothing to change.
    const Snapshot now = Files(dir.path());
    r = Hostkit({"set", dir.path(), "ship", std::to_string(ship),
                 "name=\xC3\x87"
                 "a va \xC3\x9F   "});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "nothing to change in " + dir.path() + "\n");
    EXPECT_EQ(Files(dir.path()), now);

    // All six elements as a list.
    r = Hostkit(
        {"set", "--no-backup", dir.path(), "ship", std::to_string(ship), "unload=1,2,3,4,5,6"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes listed = dir.ReadBytes("ship.hst");
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_EQ(Word(listed, ShipAt(ship) + kUnloadAt + 2 * i), i + 1) << i;
}

// An enumeration takes its names as dump shows them, case ignored.
TEST(HostkitSet, AnEnumerationByName) {
    GameDir dir;
    WriteGame(dir);
    const Bytes before = dir.ReadBytes("mines.hst");
    const size_t type = 10;  // minefield 1: x, y, owner, then four bytes of units
    const uint16_t was = Word(before, type);
    ChildResult r = Hostkit({"set", "--no-backup", dir.path(), "minefield", "1",
                             was == 1 ? "type=Normal" : "type=WEB"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              was == 1 ? "minefield 1 type: web -> normal" : "minefield 1 type: normal -> web");
    const Bytes after = dir.ReadBytes("mines.hst");
    EXPECT_EQ(Differences(before, after), std::vector<size_t>{type});
    EXPECT_EQ(Word(after, type), was == 1 ? 0 : 1);
    r = Hostkit({"set", dir.path(), "minefield", "1", "type=mesh"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("type"), std::string::npos) << r.err;
    EXPECT_EQ(dir.ReadBytes("mines.hst"), after);
}

// Every field an edit may change, of every kind, set to the ends of its
// range: each write changes bytes of that field alone.
TEST(HostkitSet, EveryFieldOfEveryKindChangesOnlyItsBytes) {
    GameDir dir;
    WriteGame(dir);
    const Snapshot original = Files(dir.path());
    int written = 0;
    for (const RecordKind& kind : RecordKinds()) {
        if (kind.Flags & RECORDS_NESTED) continue;  // the build queue holds no entry here
        const std::string file = LoadSteps[kind.Step].File;
        uint16_t number = kind.First;
        if (!(kind.Flags & RECORDS_FRAME)) {
            const Json records = Json::Parse(Dump(dir, {file}))[0]["records"];
            ASSERT_FALSE(records.Empty()) << file;
            number = static_cast<uint16_t>(records[0]["number"].Int());
        }
        for (uint16_t i = 0; i < kind.FieldCount; ++i) {
            const FieldDecl& f = kind.Fields[i];
            if (f.Flags & (FIELD_READ_ONLY | FIELD_SECRET | FIELD_NO_MEMBER)) continue;
            std::string name = f.Group && f.Meaning != MEANING_RECORDS
                                   ? std::string(f.Group) + "." + f.Name
                                   : std::string(f.Name);
            if (!IsTextField(f) && f.Count > 1) name += "[0]";
            SCOPED_TRACE(std::string(kind.Name) + " " + std::to_string(number) + " " + name);
            const std::vector<std::string> values =
                IsTextField(f)
                    ? std::vector<std::string>{"Qz", "Zq"}
                    : std::vector<std::string>{std::to_string(f.Low), std::to_string(f.High)};
            for (const std::string& value : values) {
                ChildResult r = Hostkit({"set", "--force", "--no-backup", dir.path(), kind.Name,
                                         std::to_string(number), name + "=" + value});
                ASSERT_EQ(r.status, 0) << r.err;
                if (r.out.rfind("nothing to change", 0) == 0) continue;
                const Bytes now = dir.ReadBytes(file);
                const uint32_t from = FieldFileOffset(&kind, i, number);
                const std::vector<size_t> changed = Differences(original.at(file), now);
                EXPECT_FALSE(changed.empty());
                for (size_t at : changed)
                    EXPECT_TRUE(at >= from && at < from + FieldFileSize(f)) << "byte " << at;
                dir.WriteBytes(file, original.at(file));
                ++written;
                break;
            }
        }
    }
    EXPECT_GT(written, 100);
    EXPECT_EQ(Files(dir.path()), original);
}

// Every refusal names what was wrong, ends with status 1 and writes nothing.
TEST(HostkitSet, RefusedValuesWriteNothing) {
    GameDir dir;
    unsigned ship = 0;
    SampleGame game = WriteGame(dir, &ship);
    unsigned empty = 1;
    while (std::any_of(game.Ships.begin(), game.Ships.end(),
                       [&](const SampleShip& used) { return used.Slot == empty; }))
        ++empty;
    const std::string s = std::to_string(ship);
    struct Case {
        std::vector<std::string> Args;
        const char* Says;  // a part of the message
    };
    const Case cases[] = {
        {{"ship", s, "owner=12"}, "owner must be 0 to 11"},
        {{"ship", s, "owner=-1"}, "owner must be 0 to 11"},
        {{"ship", s, "owner=three"}, "owner"},
        {{"ship", s, "ownr=3"}, "ship has no field 'ownr'; its fields are ship_number, owner,"},
        {{"shp", s, "owner=3"}, "unknown record kind 'shp'; the kinds are "},
        {{"ship", "501", "owner=3"}, "ship numbers are 1 to 500"},
        {{"ship", "0", "owner=3"}, "ship numbers are 1 to 500"},
        {{"ship", "x1", "owner=3"}, "'x1' is no ship number"},
        {{"ship", std::to_string(empty), "owner=3"}, "is not in use"},
        {{"ship", s, "name=twenty-one characters"}, "name"},
        {{"ship", s, "name=\xE2\x82\xAC"}, "name"},  // no such character in the code page
        {{"ship", s, "unload[6]=1"}, "unload has elements 0 to 5, not 6"},
        {{"ship", s, "unload=1,2"}, "unload takes 6 values separated by commas (given 2)"},
        {{"ship", s, "name[1]=x"}, "name is a text"},
        {{"ship", s, "warp"}, "'warp' is not FIELD=VALUE"},
        {{"ship", s, "warp=5", "damage=151"}, "damage must be 0 to 150"},
        {{"pconfig", "NoSuchParameter=1"}, "pconfig.src"},
        {{"pconfig", "AllowWormholes=perhaps"}, "pconfig.src"},
    };
    const Snapshot before = Files(dir.path());
    for (const Case& c : cases) {
        std::vector<std::string> args = {"set", dir.path()};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        SCOPED_TRACE(c.Args.back());
        ChildResult r = Hostkit(args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.Says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
    }
    EXPECT_EQ(Files(dir.path()), before);

    // --json says why as well, before the load or after it.
    for (const auto& [field, says] :
         {std::pair{"warp=3", "is not in use"}, std::pair{"warp=10", "warp must be 0 to 9"}}) {
        ChildResult r =
            Hostkit({"set", "--json", dir.path(), "ship", std::to_string(empty), field});
        EXPECT_EQ(r.status, 1);
        Json j = ParseOut(r);
        EXPECT_NE(j["refused"].String().find(says), std::string::npos) << r.out;
        EXPECT_TRUE(j["written"].Empty());
        EXPECT_EQ(j["game"].String(), dir.path());
    }
    EXPECT_EQ(Files(dir.path()), before);
}

TEST(HostkitSet, CommandLineErrorsAreUsage) {
    GameDir dir;
    unsigned ship = 0;
    WriteGame(dir, &ship);
    const Snapshot before = Files(dir.path());
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"set"},
             {"set", dir.path()},
             {"set", dir.path(), "ship"},
             {"set", dir.path(), "ship", std::to_string(ship)},
             {"set", "--bogus", dir.path(), "ship", std::to_string(ship), "warp=1"},
             {"restore", dir.path()},
             {"copy", dir.path()},
         }) {
        SCOPED_TRACE(args.size());
        ChildResult r = Hostkit(args);
        EXPECT_EQ(r.status, 2) << r.err;
    }
    EXPECT_EQ(Files(dir.path()), before);
}

// A game whose wormholes are off and whose wormhole.txt holds a line the
// loader refuses: turning them on would make navrank fail.
SampleGame GameWithBadWormholes() {
    SampleGame game = MakeSampleGame(40);
    const std::string on = "AllowWormholes = Yes";
    game.Pconfig.replace(game.Pconfig.find(on), on.size(), "AllowWormholes = No");
    game.Wormholes = "1200 1300 2700\r\n";
    return game;
}

TEST(HostkitSet, AnEditCheckRefusesWritesNothingUnlessForced) {
    GameDir dir;
    WriteGame(dir, nullptr, GameWithBadWormholes());
    ASSERT_EQ(Hostkit({"check", dir.path()}).status, 0);
    const Snapshot before = Files(dir.path());

    ChildResult r = Hostkit({"set", dir.path(), "pconfig", "AllowWormholes=Yes"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("wormhole.txt: error: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[bad-line]"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the edited game fails check (1 error)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
    EXPECT_EQ(Files(dir.path()), before);
    // The staging directory is gone again.
    EXPECT_EQ(r.err.find("hostkit-edit-"), std::string::npos) << r.err;

    r = Hostkit({"set", "--json", dir.path(), "pconfig", "AllowWormholes=Yes"});
    EXPECT_EQ(r.status, 1);
    Json j = ParseOut(r);
    EXPECT_EQ(j["errors"].Size(), 1u) << r.out;
    EXPECT_EQ(j["errors"][0]["code"].String(), "bad-line");
    EXPECT_TRUE(j["written"].Empty());
    EXPECT_EQ(Files(dir.path()), before);

    // Forced: written, the error still shown.
    r = Hostkit({"set", "--force", dir.path(), "pconfig", "AllowWormholes=Yes"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[bad-line]"), std::string::npos) << r.err;
    const std::string pconfig = dir.ReadText("pconfig.src");
    EXPECT_NE(pconfig.find("AllowWormholes = Yes\r\n"), std::string::npos) << pconfig;
    EXPECT_EQ(dir.ReadText("pconfig.src.bak"),
              std::string(before.at("pconfig.src").begin(), before.at("pconfig.src").end()));
    EXPECT_NE(Hostkit({"check", dir.path()}).status, 0);
}

// A turn that auxdata.hst does not belong to: navrank would not load the
// game. A kind of one record needs no number.
TEST(HostkitSet, ATurnAuxDataDoesNotBelongToIsRefused) {
    GameDir dir;
    WriteGame(dir);
    const Snapshot before = Files(dir.path());
    ChildResult r = Hostkit({"set", dir.path(), "turn_header", "turn_number=43"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("auxdata.hst: error: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("1 error, 0 warnings in " + dir.path() + "\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(Files(dir.path()), before);
    r = Hostkit({"set", dir.path(), "turn_header", "1", "turn_number=42"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "nothing to change in " + dir.path() + "\n");
}

// The staged copy lives under TMPDIR and is gone afterwards, whatever the
// outcome; without a place for it nothing is written.
TEST(HostkitSet, TheStagedCopyIsRemoved) {
    GameDir dir;
    unsigned ship = 0;
    WriteGame(dir, nullptr, GameWithBadWormholes());
    ship = MakeSampleGame(40).Ships.at(3).Slot;
    const std::string tmp = dir.path() + "-tmp";
    std::filesystem::create_directory(tmp);
    auto withTmp = [](const std::string& path) {
        ProgramOptions options;
        options.beforeExec = [path] { setenv("TMPDIR", path.c_str(), 1); };
        return options;
    };
    const std::string warp = ship % 10 == 0 ? "warp=1" : "warp=0";
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"set", dir.path(), "ship", std::to_string(ship), warp},
             {"set", dir.path(), "pconfig", "AllowWormholes=Yes"}}) {
        ChildResult r = RunProgramWith(
            [&] {
                std::vector<std::string> a = args;
                a.insert(a.begin(), HostkitBinary());
                return a;
            }(),
            "", withTmp(tmp));
        EXPECT_EQ(r.status, args[2] == "ship" ? 0 : 1) << r.err;
        EXPECT_TRUE(std::filesystem::is_empty(tmp));
    }
    const Snapshot before = Files(dir.path());
    ChildResult r =
        RunProgramWith({HostkitBinary(), "set", dir.path(), "ship", std::to_string(ship), "warp=5"},
                       "", withTmp(tmp + "/missing"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("unable to make a directory to check the edited game in"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Files(dir.path()), before);

    // No room for the files (a file-size limit, as a full disk): refused, and
    // the staged copy taken back.
    ProgramOptions small = withTmp(tmp);
    small.beforeExec = [tmp] {
        setenv("TMPDIR", tmp.c_str(), 1);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    r = RunProgramWith({HostkitBinary(), "set", dir.path(), "ship", std::to_string(ship), "warp=5"},
                       "", small);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(strerror(EFBIG)), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
    EXPECT_EQ(Files(dir.path()), before);
    std::filesystem::remove_all(tmp);
}

// A warning of check's does not stop the write; it is shown.
TEST(HostkitSet, WarningsAreShownAndWritten) {
    GameDir dir;
    WriteGame(dir);
    // Starbase 1 lies at planet 1, both the first player's.
    ChildResult r = Hostkit({"set", "--json", dir.path(), "starbase", "1", "owner=2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("bdata.hst: warning: starbase 1: owner 2, but the planet's owner is 1 "
                         "[starbase-owner-mismatch]"),
              std::string::npos)
        << r.err;
    Json j = ParseOut(r);
    ASSERT_EQ(j["warnings"].Size(), 1u) << r.out;
    EXPECT_EQ(j["warnings"][0]["code"].String(), "starbase-owner-mismatch");
    EXPECT_TRUE(j["errors"].Empty());
    EXPECT_EQ(j["written"].Strings(), std::vector<std::string>{dir.File("bdata.hst")});
    EXPECT_TRUE(j["refused"].IsNull());
}

// pconfig.src: one line replaced, every other byte kept.
TEST(HostkitSet, ConfigParameterReplacesItsLineOnly) {
    GameDir dir;
    WriteGame(dir);
    const std::string before = dir.ReadText("pconfig.src");
    ChildResult r = Hostkit({"set", "--json", dir.path(), "pconfig", "ScanRange=250"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected = before;
    expected.replace(expected.find("ScanRange = 300"), 15, "ScanRange = 250");
    EXPECT_EQ(dir.ReadText("pconfig.src"), expected);
    Json j = ParseOut(r);
    EXPECT_EQ(j["game"].String(), dir.path());
    EXPECT_TRUE(j["to"].IsNull());
    EXPECT_EQ(j["written"].Strings(), std::vector<std::string>{dir.File("pconfig.src")});
    EXPECT_EQ(j["backups"].Strings(), std::vector<std::string>{dir.File("pconfig.src.bak")});
    EXPECT_TRUE(j["refused"].IsNull());
    EXPECT_EQ(j["changes"].Strings(),
              std::vector<std::string>{"pconfig.src ScanRange: 300 -> 250"});

    // The value it has, spelled otherwise: nothing to change.
    const Snapshot now = Files(dir.path());
    r = Hostkit({"set", dir.path(), "pconfig", "AllowWormholes=yes"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "nothing to change in " + dir.path() + "\n");
    EXPECT_EQ(Files(dir.path()), now);
}

TEST(HostkitSet, ToWritesTheWholeGameElsewhere) {
    GameDir dir;
    unsigned ship = 0;
    WriteGame(dir, &ship);
    const Snapshot before = Files(dir.path());
    const std::string to = dir.path() + "-edited";
    const std::string warp = ship % 10 == 0 ? "warp=1" : "warp=0";  // the sample's is ship % 10
    ChildResult r = Hostkit({"set", "--to", to, dir.path(), "ship", std::to_string(ship), warp});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Files(dir.path()), before);
    const Snapshot copy = Files(to);
    for (const auto& [name, bytes] : before) {
        ASSERT_TRUE(copy.count(name)) << name;
        if (name != "ship.hst") {
            EXPECT_EQ(copy.at(name), bytes) << name;
        }
    }
    EXPECT_EQ(copy.size(), before.size());
    EXPECT_EQ(Differences(before.at("ship.hst"), copy.at("ship.hst")),
              std::vector<size_t>{ShipAt(ship) + 7});  // warp, after the friendly code
    std::filesystem::remove_all(to);

    // Nothing changed: still the whole game there.
    r = Hostkit({"set", "--to", to, dir.path(), "ship", std::to_string(ship),
                 "warp=" + std::to_string(ship % 10)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Files(to), before);
    std::filesystem::remove_all(to);

    // Not into the game itself, not through a link.
    r = Hostkit(
        {"set", "--to", dir.path() + "/.", dir.path(), "ship", std::to_string(ship), "warp=0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is the game directory itself"), std::string::npos) << r.err;
    const std::string link = dir.path() + "-link";
    std::filesystem::create_directory_symlink("/tmp", link);
    r = Hostkit({"set", "--to", link, dir.path(), "ship", std::to_string(ship), "warp=0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is a symbolic link"), std::string::npos) << r.err;
    std::filesystem::remove(link);
    EXPECT_EQ(Files(dir.path()), before);
}

// Specification files found in the root directory are other games' too:
// never written in place, written into a directory of the game's own.
TEST(HostkitSet, RootFilesOnlyIntoADirectoryOfTheirOwn) {
    GameDir dir;
    const SampleGame game = MakeSampleGame(40);
    const std::string root = dir.Subdir("root");
    const std::string gameDir = dir.Subdir("game");
    ASSERT_TRUE(WriteSpecFiles(root, game));
    ASSERT_TRUE(WriteHostFiles(gameDir, game));
    const Snapshot rootBefore = Files(root);
    const Snapshot gameBefore = Files(gameDir);
    ChildResult r = Hostkit({"set", "--root", root, gameDir, "hull", "5", "name=Zed"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("root directory"), std::string::npos) << r.err;
    EXPECT_EQ(Files(root), rootBefore);
    EXPECT_EQ(Files(gameDir), gameBefore);

    const std::string to = dir.File("copy");
    r = Hostkit({"set", "--root", root, "--to", to, gameDir, "hull", "5", "name=Zed"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Files(root), rootBefore);
    EXPECT_EQ(Files(gameDir), gameBefore);
    const Snapshot copy = Files(to);
    EXPECT_EQ(copy.size(), rootBefore.size() + gameBefore.size());
    EXPECT_NE(copy.at("hullspec.dat"), rootBefore.at("hullspec.dat"));
    EXPECT_EQ(copy.at("race.nm"), rootBefore.at("race.nm"));
    EXPECT_EQ(copy.at("ship.hst"), gameBefore.at("ship.hst"));
    // The copy is a game of its own, without the root.
    EXPECT_EQ(Hostkit({"check", to}).status, 0);
}

// What cannot be used or read refuses; output that is lost is no success.
TEST(HostkitSet, FailuresAreNeverSuccess) {
    GameDir dir;
    unsigned ship = 0;
    WriteGame(dir, &ship);
    ChildResult r = Hostkit({"set", dir.File("missing"), "ship", "1", "warp=1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("game directory '" + dir.File("missing") + "'"), std::string::npos)
        << r.err;
    const std::string doc = dir.path() + ".json";
    std::ofstream(doc, std::ios::binary) << "[{\"file\": \"ship.hst\", \"records\": [";
    r = Hostkit({"restore", dir.path(), doc});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is not a dump"), std::string::npos) << r.err;
    std::ofstream(doc, std::ios::binary) << "[{\"file\": \"ship.hst\", \"records\": 5}]";
    r = Hostkit({"restore", dir.path(), doc});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ship.hst: records is no array"), std::string::npos) << r.err;
    // Nested deeper than any stack: refused, not a crash.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    for (const std::string& text :
         {deep,
          "[{\"file\": \"ship.hst\", \"records\": [{\"number\": " + std::to_string(ship) +
              ", \"unload\": " + deep + "}]}]",
          "[{\"file\": \"pconfig.src\", \"records\": [{\"number\": 2, \"value\": " + deep +
              "}]}]"}) {
        std::ofstream(doc, std::ios::binary) << text;
        r = Hostkit({"restore", dir.path(), doc});
        EXPECT_EQ(r.status, 1) << r.err.substr(0, 300);
        EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err.substr(0, 300);
    }
    std::ofstream(doc, std::ios::binary) << "[{\"file\": \"nothing.hst\"}]";
    r = Hostkit({"restore", dir.path(), doc});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("which is no host file"), std::string::npos) << r.err;
    r = Hostkit({"restore", dir.path(), doc + ".missing"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("unable to read"), std::string::npos) << r.err;
    std::filesystem::remove(doc);

    // Written, but the report lost: status 1.
    ProgramOptions full;
    full.stdoutPath = "/dev/full";
    r = RunProgramWith({HostkitBinary(), "set", dir.path(), "ship", std::to_string(ship),
                        ship % 10 == 0 ? "warp=1" : "warp=0"},
                       "", full);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("unable to write to standard output"), std::string::npos) << r.err;
}

TEST(HostkitCopy, EveryLoadedFileByteExact) {
    GameDir dir;
    WriteGame(dir);
    const Snapshot before = Files(dir.path());
    const std::string to = dir.path() + "-copy";
    ChildResult r = Hostkit({"copy", "--json", dir.path(), to});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Files(to), before);
    EXPECT_EQ(Files(dir.path()), before);
    Json j = ParseOut(r);
    EXPECT_EQ(j["written"].Size(), before.size()) << r.out;
    EXPECT_TRUE(j["backups"].Empty());
    EXPECT_EQ(Hostkit({"check", to}).status, 0);

    // Again over the copy: the old files kept as backups.
    r = Hostkit({"copy", dir.path(), to});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(to + "/ship.hst.bak"));
    std::filesystem::remove_all(to);

    // A game that does not load is not copied.
    dir.Resize("ship.hst", 100);
    r = Hostkit({"copy", dir.path(), to});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the game does not load"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(to));  // not even the directory made for it
    std::filesystem::remove_all(to);
}

// Every file of the sample, of a game with every slot in use and of one
// without a turn header (auxdata.hst not read), with --all and without.
TEST(HostkitRestore, AnUnchangedDumpWritesNothing) {
    SampleGame varied = MakeSampleGame(120, 7u);
    varied.UpperCaseNames = 1;
    for (const SampleGame& game : {MakeSampleGame(40), MakeFullGame(), MakeSmallGame(), varied}) {
        GameDir dir;
        WriteGame(dir, nullptr, game);
        const Snapshot before = Files(dir.path());
        std::vector<std::string> files(std::begin(kHostFiles), std::end(kHostFiles));
        if (game.Wormholes.empty())
            files.erase(std::find(files.begin(), files.end(), "wormhole.txt"));
        if (game.HullFunctions.empty())
            files.erase(std::find(files.begin(), files.end(), "hullfunc.txt"));
        if (!game.WithTurnHeader) {
            for (const char* absent : {"nextturn.hst", "auxdata.hst"})
                files.erase(std::find(files.begin(), files.end(), absent));
        }
        for (bool all : {false, true}) {
            SCOPED_TRACE(std::to_string(game.Ships.size()) + (all ? " --all" : ""));
            const std::string doc = dir.path() + ".json";
            std::ofstream(doc, std::ios::binary) << Dump(dir, files, all);
            ChildResult r = Hostkit({"restore", dir.path(), doc});
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, "nothing to change in " + dir.path() + "\n");
            EXPECT_EQ(Files(dir.path()), before);
            std::filesystem::remove(doc);
        }
    }
}

// Replaces the first `from` after `anchor` in `text`.
std::string Edited(std::string text, const std::string& anchor, const std::string& from,
                   const std::string& to) {
    const size_t at = text.find(from, text.find(anchor));
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(HostkitRestore, AnEditedValueChangesExactlyThatField) {
    GameDir dir;
    unsigned ship = 0;
    WriteGame(dir, &ship);
    const Snapshot before = Files(dir.path());
    const uint16_t owner = Word(before.at("ship.hst"), ShipAt(ship) + kOwnerAt);
    const uint16_t next = owner % 11 + 1;
    const std::string dump = Dump(dir, {"ship.hst", "pdata.hst"});
    const std::string record = "\"number\": " + std::to_string(ship) + ",";
    const std::string doc = dir.path() + ".json";
    auto restore = [&](const std::string& text, std::vector<std::string> options = {}) {
        std::ofstream(doc, std::ios::binary) << text;
        std::vector<std::string> args = {"restore"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(dir.path());
        args.push_back(doc);
        return Hostkit(args);
    };
    const std::string ownerKey = "\"owner\": ";

    // A derived key edited: refused, nothing written.
    ChildResult r =
        restore(Edited(dump, "\"file\": \"ship.hst\"", "\"in_use\": true", "\"in_use\": false"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("'in_use' is shown by dump but is no field of ship"), std::string::npos)
        << r.err;
    EXPECT_EQ(Files(dir.path()), before);
    r = restore(Edited(dump, record, "\"owner_race\": \"", "\"owner_race\": \"X"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("owner_race"), std::string::npos) << r.err;
    // A value its field does not take.
    r = restore(Edited(dump, record, ownerKey + std::to_string(owner), ownerKey + "99"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("owner must be 0 to 11"), std::string::npos) << r.err;
    // A key the dump does not have.
    r = restore(Edited(dump, record, record, record + " \"colour\": 3,"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no key 'colour'"), std::string::npos) << r.err;
    EXPECT_EQ(Files(dir.path()), before);

    // The owner edited: exactly its bytes.
    r = restore(
        Edited(dump, record, ownerKey + std::to_string(owner), ownerKey + std::to_string(next)),
        {"--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    Json j = ParseOut(r);
    EXPECT_EQ(j["written"].Strings(), std::vector<std::string>{dir.File("ship.hst")});
    const Snapshot after = Files(dir.path());
    EXPECT_EQ(Differences(before.at("ship.hst"), after.at("ship.hst")),
              std::vector<size_t>{ShipAt(ship) + kOwnerAt});
    EXPECT_EQ(after.at("pdata.hst"), before.at("pdata.hst"));
    std::filesystem::remove(doc);
}

// A field inside a group of its record, as dump nests it: by the group's
// object in a document, by its name (or GROUP.FIELD) on the command line.
TEST(HostkitRestore, AFieldOfAGroup) {
    GameDir dir;
    WriteGame(dir);
    const Bytes before = dir.ReadBytes("bdata.hst");
    const std::string doc = dir.path() + ".json";
    std::ofstream(doc, std::ios::binary) << Edited(Dump(dir, {"bdata.hst"}), "\"number\": 2,",
                                                   "\"hull_slot\": 0", "\"hull_slot\": 7");
    ChildResult r = Hostkit({"restore", "--no-backup", dir.path(), doc});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "starbase 2 hull_slot: 0 -> 7");
    const Bytes restored = dir.ReadBytes("bdata.hst");
    const std::vector<size_t> changed = Differences(before, restored);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(restored[changed[0]], 7);
    // The same bytes by set, either name.
    dir.WriteBytes("bdata.hst", before);
    r = Hostkit({"set", "--no-backup", dir.path(), "starbase", "2", "build.hull_slot=7"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.ReadBytes("bdata.hst"), restored);
    r = Hostkit({"set", "--no-backup", dir.path(), "starbase", "2", "hull_slot=7"});
    EXPECT_EQ(r.out, "nothing to change in " + dir.path() + "\n");
    std::filesystem::remove(doc);
}

// The words around a file's records are a record kind of their own.
TEST(HostkitRestore, AWordBesideTheRecords) {
    GameDir dir;
    WriteGame(dir);
    const Bytes before = dir.ReadBytes("ship.hst");
    ASSERT_EQ(Word(before, 0), 0);
    const std::string doc = dir.path() + ".json";
    std::ofstream(doc, std::ios::binary) << Edited(Dump(dir, {"ship.hst"}), "\"file\"",
                                                   "\"leading_word\": 0", "\"leading_word\": 513");
    ChildResult r = Hostkit({"restore", "--no-backup", dir.path(), doc});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes restored = dir.ReadBytes("ship.hst");
    EXPECT_EQ(Differences(before, restored), (std::vector<size_t>{0, 1}));
    EXPECT_EQ(Word(restored, 0), 513);
    dir.WriteBytes("ship.hst", before);
    r = Hostkit({"set", "--no-backup", dir.path(), "ship_header", "leading_word=513"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.ReadBytes("ship.hst"), restored);
    std::filesystem::remove(doc);
}

// A matrix is shown as its rows: restored from them, set by [ROW][COLUMN].
TEST(HostkitRestore, AMatrixByItsRows) {
    GameDir dir;
    WriteGame(dir);
    const Bytes before = dir.ReadBytes("auxdata.hst");
    const std::string doc = dir.path() + ".json";
    Json dump = Json::Parse(Dump(dir, {"auxdata.hst"}));
    ASSERT_EQ(dump[0]["records"][0]["alliance_matrix"][1].Size(), 13u);
    ASSERT_EQ(dump[0]["records"][0]["alliance_matrix"][1][2].Int(), 0);
    // Row 1 is the second array of 13 numbers in the matrix.
    std::string text = Dump(dir, {"auxdata.hst"});
    const size_t row = text.find("[", text.find("[", text.find("\"alliance_matrix\"")) + 1);
    const size_t second = text.find("[", text.find("]", row) + 1);
    const size_t third = text.find("0", text.find(",", text.find(",", second) + 1));
    text.replace(third, 1, "5");
    std::ofstream(doc, std::ios::binary) << text;
    ChildResult r = Hostkit({"restore", "--no-backup", dir.path(), doc});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "auxdata 1 alliance_matrix[1][2]: 0 -> 5");
    const Bytes restored = dir.ReadBytes("auxdata.hst");
    EXPECT_EQ(Differences(before, restored), std::vector<size_t>{auxfile::kAllianceAt + 26 + 4});
    dir.WriteBytes("auxdata.hst", before);
    r = Hostkit({"set", "--no-backup", dir.path(), "auxdata", "alliance_matrix[1][2]=5"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.ReadBytes("auxdata.hst"), restored);
    std::filesystem::remove(doc);
}

// pconfig.src's parameters by their values, from standard input.
TEST(HostkitRestore, AParameterByItsValue) {
    GameDir dir;
    WriteGame(dir);
    const std::string before = dir.ReadText("pconfig.src");
    std::string dump = Dump(dir, {"pconfig.src"});
    dump = Edited(dump, "\"name\": \"AllowWormholes\"", "\"value\": true", "\"value\": false");
    dump = Edited(dump, "\"name\": \"ScanRange\"", "300", "250");
    const std::string doc = dir.path() + ".json";
    std::ofstream(doc, std::ios::binary) << dump;
    ChildResult r =
        RunProgram({"/bin/sh", "-c", HostkitBinary() + " restore " + dir.path() + " - < " + doc});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected = before;
    expected.replace(expected.find("AllowWormholes = Yes"), 20, "AllowWormholes = No");
    std::string scan = "ScanRange = 250";  // the first player's; the other ten kept
    for (int p = 2; p <= 11; ++p) scan += ", 300";
    expected.replace(expected.find("ScanRange = 300"), 15, scan);
    EXPECT_EQ(dir.ReadText("pconfig.src"), expected);
    // The parameter's name is no value to set.
    dump = Edited(Dump(dir, {"pconfig.src"}), "\"number\": 1,", "\"name\": \"", "\"name\": \"X");
    std::ofstream(doc, std::ios::binary) << dump;
    r = Hostkit({"restore", dir.path(), doc});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("'name' is shown by dump but cannot be set"), std::string::npos) << r.err;
    std::filesystem::remove(doc);
}

// A save cut short, its intent record in place: every command that reads the
// game first finishes it, so none reads the old files beside new ones.
TEST(HostkitReaders, FinishASaveCutShortBeforeTheyRead) {
    for (const char* command : {"check", "dump", "scores"}) {
        GameDir dir;
        unsigned ship = 0;
        WriteGame(dir, &ship);
        Bytes edited = Files(dir.path()).at("ship.hst");
        edited.at(ShipAt(ship) + kNameAt) = 'Q';
        dir.WriteBytes("ship.hst.tmp-Ab12Cd", edited);
        dir.WriteText("ship.hst.tmp-Old000", "old");
        dir.WriteText(
            "hostkit-save.intent",
            "hostkit save intent\nship.hst.tmp-Ab12Cd ship.hst ship.hst.tmp-Old000\nend 1\n");
        std::vector<std::string> args = {command, dir.path()};
        if (std::string(command) == "dump") args.push_back("ship.hst");
        ChildResult r = Hostkit(args);
        EXPECT_EQ(r.status, 0) << command << ": " << r.err;
        const Snapshot after = Files(dir.path());
        EXPECT_EQ(after.at("ship.hst"), edited) << command;
        EXPECT_FALSE(after.count("hostkit-save.intent")) << command;
        EXPECT_FALSE(after.count("ship.hst.tmp-Ab12Cd")) << command;
        EXPECT_FALSE(after.count("ship.hst.tmp-Old000")) << command;
        if (std::string(command) == "dump") {
            EXPECT_NE(r.out.find("\"name\": \"Q"), std::string::npos) << r.out.substr(0, 400);
        }
    }
}

// A reading command waits for a run that holds the game, so no save runs
// while it reads; held past the wait, the game is read all the same.
TEST(HostkitReaders, WaitForTheGamesLockThenReadWithoutIt) {
    GameDir dir;
    WriteGame(dir);
    HeldLock held(dir.path());
    const int check = StartProgram({HostkitBinary(), "check", dir.path()}, dir.path());
    usleep(300 * 1000);
    int status = 0;
    EXPECT_EQ(waitpid(check, &status, WNOHANG), 0) << "check did not wait for the lock";
    held.Release();
    EXPECT_EQ(WaitForProgram(check), 0);

    HeldLock kept(dir.path());
    ChildResult r = Hostkit({"scores", dir.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Warning: game directory '" + dir.path() +
                         "' is in use by another run: read without its lock"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("Aurelian"), std::string::npos) << r.out;
}

}  // namespace
