// hostkit dump in-process: a file dumped on its own reads as in the full
// load, every stored field shows, the output follows its schema, and the
// forms dump adds (numbers, player lists, names, time stamps) are right.
#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "hkcmd/game.h"
#include "hkcmd/guard.h"
#include "hkcmd/testhook.h"
#include "kit/config/pconfig.h"
#include "kit/core/doscvt.h"
#include "kit/core/testhook.h"
#include "kit/data/beamspec.h"
#include "kit/data/engspec.h"
#include "kit/data/gen.h"
#include "kit/data/hostio.h"
#include "kit/data/hullspec.h"
#include "kit/data/loadseq.h"
#include "kit/data/mines.h"
#include "kit/data/planet.h"
#include "kit/data/racename.h"
#include "kit/data/records.h"
#include "kit/data/ship.h"
#include "kit/data/starbase.h"
#include "kit/data/torpspec.h"
#include "kit/data/xyplan.h"
#include "kit/ext/hullfunc.h"
#include "kit/ext/worm.h"
#include "tests/hkcmd/cmd/cmdtest.h"
#include "tests/support/auxfile.h"
#include "tests/support/damage.h"
#include "tests/support/isolate.h"
#include "tests/support/json.h"

using namespace hostkit;
using testjson::Json;

namespace {

std::vector<std::string> AllFiles() {
    std::vector<std::string> files;
    for (int i = 0; i < LoadStepCount; ++i) files.push_back(LoadSteps[i].File);
    return files;
}

hkcmd::DumpRequest RequestFor(const std::string& dir, const std::vector<std::string>& files,
                              bool all) {
    hkcmd::DumpRequest request;
    request.GameDir = dir;
    request.RootDir = dir;
    request.Files = files;
    request.All = all;
    return request;
}

Json DumpOf(const std::string& dir, const std::vector<std::string>& files, bool all = false,
            int* status = nullptr) {
    std::string json;
    int s = hkcmd::Dump(RequestFor(dir, files, all), &json, nullptr);
    if (status) *status = s;
    Json out = Json::Parse(json);
    EXPECT_TRUE(out.Exists()) << json.substr(0, 300);
    return out;
}

Json Records(const std::string& dir, const std::string& file, bool all = false) {
    Json out = DumpOf(dir, {file}, all);
    EXPECT_TRUE(out[0].Contains("records")) << out[0].Text().substr(0, 400);
    return out[0]["records"];
}

// Games unlike each other where it changes what a file reads as: the map,
// the players' races, hulls named in hullfunc.txt, wormholes off, no turn.
std::vector<SampleGame> VariedGames() {
    SampleGame wrapping = MakeSampleGame(200, 4);
    wrapping.Pconfig =
        "AllowWraparoundMap = Yes\r\nWraparoundRectangle = 1200, 1200, 2600, 2600\r\n";
    SampleGame races = MakeSampleGame(120, 8);
    races.Pconfig = "PlayerRace = 5, 5, 1, 2, 3, 4, 6, 7, 8, 9, 11\r\n";
    races.HullFunctions =
        "Initialize = Defaults\r\nHull = courier\r\nFunction = cloak\r\nRacesAllowed = 5\r\n";
    SampleGame off = MakeSampleGame(60, 2);
    off.Pconfig = "AllowWormholes = No\r\n";
    SampleGame noTurn = MakeSampleGame(60, 3);
    noTurn.WithTurnHeader = 0;
    return {MakeSmallGame(), MakeSampleGame(300), MakeFullGame(), wrapping, races, off, noTurn};
}

// What other files decide in a file's dump: whether it is read, which
// records show (a planet's presence reads the map), the names they show with
// (race.nm through PlayerRace, hullspec.dat), the hull functions (their
// hulls and RacesAllowed) and the wormholes. A record's own values are its
// bytes, which no other file changes; DumpFields holds those. As text: a line
// "read" or "not read", then a line for each record of the files in
// kDecidedRecords.
const std::set<std::string> kDecidedRecords = {"ship.hst",  "pdata.hst",    "bdata.hst",
                                               "mines.hst", "hullfunc.txt", "wormhole.txt"};

std::string DecidedInDump(const std::string& name, const Json& file) {
    std::string out = file.Contains("not_read") ? "not read\n" : "read\n";
    if (!kDecidedRecords.count(name)) return out;
    for (const Json& r : file["records"].Items()) {
        if (r["in_use"] == false) continue;
        std::string line = "number " + r["number"].Text();
        for (const char* member : {"owner_race", "hull_name"})
            if (r.Contains(member)) line += std::string(" ") + member + " " + r[member].Text();
        if (r.Contains("functions")) {
            std::string functions;
            for (const Json& f : r["functions"].Items())
                if (!(f["mask"] == 0))
                    functions += " " + f["number"].Text() + ":" + f["mask"].Text();
            if (functions.empty()) continue;
            line += " functions" + functions;
        }
        out += line + "\n";
    }
    return out;
}

// A text as JSON writes it, quoted.
std::string Quoted(const std::string& text) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    return std::string(buffer.GetString(), buffer.GetSize());
}

// The same, from the kit after the full load navrank does (LoadGlobalData,
// then LoadGameData), done here in a child: an object of the texts by file
// name.
Json DecidedByFullLoad(const std::string& dir) {
    ChildResult c = RunIsolated([&dir] {
        hkcmd::RestartKit(dir, dir);
        if (LoadGlobalData() != 1 || LoadGameData() != 1) _exit(2);
        // A name as shown: without its trailing blanks, as UTF-8; null for none.
        auto shown = [](const char* name) {
            std::string text = hkcmd::Cp437Text(name);
            text.erase(text.find_last_not_of(' ') + 1);
            return Quoted(text);
        };
        auto race = [&shown](uint32_t owner) {
            const char* name =
                owner >= 1 && owner <= MaxPlayers
                    ? RaceAdjective(GetPlayerRace(static_cast<uint16_t>(owner)), nullptr)
                    : "";
            return *name ? shown(name) : std::string("null");
        };
        auto hull = [&shown](uint16_t h) {
            return h >= 1 && h <= MaxHulls ? shown(HullName(h, nullptr)) : std::string("null");
        };
        auto number = [](unsigned n) { return "number " + std::to_string(n); };
        std::map<std::string, std::string> records;
        for (uint16_t s = 1; s <= MaxShips; ++s) {
            if (!IsShipInUse(s)) continue;
            const ShipRecord& r = *ShipRecordOf(s);
            records["ship.hst"] +=
                number(s) + " owner_race " + race(r.Owner) + " hull_name " + hull(r.Hull) + "\n";
        }
        for (uint16_t p = 1; p <= MaxPlanets; ++p) {
            if (!IsPlanetPresent(p)) continue;
            records["pdata.hst"] +=
                number(p) + " owner_race " + race(PlanetRecordOf(p)->Owner) + "\n";
        }
        for (uint16_t p = 1; p <= MaxStarbases; ++p) {
            if (!HasStarbase(p)) continue;
            records["bdata.hst"] +=
                number(p) + " owner_race " + race(StarbaseRecordOf(p)->Owner) + "\n";
        }
        for (uint16_t m = 1; m <= MaxMinefields; ++m) {
            if (!IsMinefieldPresent(m)) continue;
            records["mines.hst"] +=
                number(m) + " owner_race " + race(MinefieldRecordOf(m)->Owner) + "\n";
        }
        for (uint16_t h = 1; h <= MaxHulls; ++h) {
            std::string functions;
            for (uint16_t f = 0; f < HullFunctionCount; ++f)
                if (HullFunctionMask(h, f))
                    functions +=
                        " " + std::to_string(f) + ":" + std::to_string(HullFunctionMask(h, f));
            if (!functions.empty())
                records["hullfunc.txt"] +=
                    number(h) + " hull_name " + hull(h) + " functions" + functions + "\n";
        }
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartObject();
        for (int i = 0; i < LoadStepCount; ++i) {
            const std::string file = LoadSteps[i].File;
            const bool read = LoadStepApplies(LoadSteps[i]) == 1;
            std::string text = read ? "read\n" : "not read\n";
            if (file == "wormhole.txt" && read)
                for (uint16_t w = 0; w < WormholeCount(); ++w) text += number(w + 1u) + "\n";
            else
                text += records[file];
            writer.Key(file.c_str());
            writer.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
        }
        writer.EndObject();
        fputs(buffer.GetString(), stdout);
    });
    EXPECT_EQ(c.status, 0) << c.err;
    return Json::Parse(c.out);
}

// A file dumped alone, with only its needs and the name sources loaded,
// reads as in navrank's full load.
TEST(DumpAlone, ReadsAsTheFullLoadForEveryFile) {
    int n = 0;
    for (const SampleGame& sample : VariedGames()) {
        TestGame g(sample);
        const Json full = DecidedByFullLoad(g.path());
        ASSERT_TRUE(full.IsObject()) << "game " << n;
        for (bool all : {false, true}) {
            for (const std::string& file : AllFiles()) {
                if (!g.dir().Exists(file)) continue;
                SCOPED_TRACE("game " + std::to_string(n) + " " + file + (all ? " --all" : ""));
                int status = -1;
                const Json alone = DumpOf(g.path(), {file}, all, &status);
                EXPECT_EQ(status, 0);
                EXPECT_EQ(DecidedInDump(file, alone[0]), full[file].String());
            }
        }
        ++n;
    }
}

// An operator's game: a hull named in hullfunc.txt and races allowed by
// PlayerRace read right when hullfunc.txt is dumped alone.
TEST(DumpAlone, HullFunctionsReadTheirHullNamesAndPlayerRaces) {
    SampleGame sample = MakeSampleGame(20);
    sample.Pconfig = "PlayerRace = 5, 1, 5, 2, 3, 4, 6, 7, 8, 9, 11\r\n";
    sample.HullFunctions = "hUlL=courier\r\nFunction = cloak\r\nRacesAllowed = 5\r\n";
    TestGame g(sample);
    Json records = Records(g.path(), "hullfunc.txt");
    ASSERT_EQ(records.Size(), 1u) << records;
    EXPECT_EQ(records[0]["number"], 2);  // the first hull named "Courier ..."
    EXPECT_EQ(records[0]["hull_name"], "Courier 2");
    EXPECT_EQ(records[0]["functions"],
              Json::Parse(R"([{"number": 16, "name": "Cloak", "mask": 10, "players": [1, 3]}])"));
    int status = -1;
    Json out = DumpOf(g.path(), {"hullfunc.txt"}, false, &status);
    EXPECT_EQ(out[0]["needs"], Json::Parse(R"(["hullspec.dat", "pconfig.src"])"));
    EXPECT_EQ(status, 0);
}

TEST(DumpAlone, FilesNavrankDoesNotReadSayWhy) {
    SampleGame sample = MakeSampleGame(20);
    sample.Pconfig = "AllowWormholes = No\r\n";
    sample.WithTurnHeader = 0;
    TestGame g(sample);
    // auxdata.hst without a turn header, written by hand.
    g.dir().WriteBytes("auxdata.hst", auxfile::AuxImage().bytes);
    int status = -1;
    Json out = DumpOf(g.path(), {"wormhole.txt", "auxdata.hst"}, false, &status);
    EXPECT_EQ(status, 0);
    for (const Json& file : out.Items()) {
        EXPECT_EQ(file["records"], Json::Parse("[]")) << file;
        EXPECT_TRUE(file["not_read"].IsString()) << file;
    }
}

TEST(DumpAlone, ANeedThatFailsFailsTheFile) {
    TestGame g(MakeSampleGame(20));
    g.dir().Resize("hullspec.dat", 100);
    int status = -1;
    Json out = DumpOf(g.path(), {"hullfunc.txt", "ship.hst"}, false, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out[0]["error"], Json::Parse(R"(["Can't read HULLSPEC.DAT file"])")) << out[0];
    EXPECT_FALSE(out[0].Contains("records"));
    // hullspec.dat only names the hulls of ship.hst: without it they have no name.
    ASSERT_TRUE(out[1].Contains("records")) << out[1];
    for (const Json& ship : out[1]["records"].Items())
        EXPECT_TRUE(ship["hull_name"].IsNull()) << ship;
}

// ---- Every stored field ----------------------------------------------------

void CollectNumbers(const Json& j, std::multiset<long long>* out) {
    if (j.IsInteger()) out->insert(j.IsUnsigned() ? static_cast<long long>(j.Unsigned()) : j.Int());
    for (const Json& item : j.Items()) CollectNumbers(item, out);
}

// A record whose numeric fields (and the byte fields not skipped) hold
// distinct values, laid out through the layout table itself.
struct Filled {
    std::vector<uint8_t> memory;
    std::vector<long long> values;
};

Filled FillThrough(const FieldDescriptor* table, size_t count, size_t size,
                   const std::set<size_t>& skip, unsigned first) {
    Filled f;
    f.memory.assign(size, 0);
    unsigned v = first;
    for (size_t i = 0; i < count; ++i) {
        const FieldDescriptor& d = table[i];
        uint8_t* at = f.memory.data() + d.Position;
        if (skip.count(i)) continue;
        if (d.Kind == FIELD_BYTES) {
            for (uint32_t b = 0; b < (d.Length & 0xFFFF); ++b, ++v) {
                at[b] = static_cast<uint8_t>(v % 200 + 33);
                f.values.push_back(at[b]);
            }
            continue;
        }
        uint32_t value = v++;
        if (d.Kind == FIELD_INT16) {
            uint16_t w = static_cast<uint16_t>(value);
            memcpy(at, &w, sizeof w);
        } else {
            memcpy(at, &value, sizeof value);
        }
        f.values.push_back(value);
    }
    return f;
}

template <std::size_t N, class R>
Filled Fill(const std::array<FieldDescriptor, N>& layout, const std::set<size_t>& skip,
            unsigned first, void (*fix)(R&) = nullptr) {
    Filled f = FillThrough(layout.data(), N, sizeof(R), skip, first);
    if (fix) {
        R r;
        memcpy(&r, f.memory.data(), sizeof r);
        fix(r);
        memcpy(f.memory.data(), &r, sizeof r);
    }
    return f;
}

struct FieldCase {
    const char* file;
    std::function<Filled(const TestGame&)> write;  // returns the values written
    std::function<Json(const Json&)> record;       // the dumped record that holds them
};

template <std::size_t N, class R>
Filled Put(const TestGame& g, const char* file, size_t header,
           const std::array<FieldDescriptor, N>& layout, uint16_t number, Filled f) {
    R r;
    memcpy(&r, f.memory.data(), sizeof r);
    g.PutRecord(file, header, layout, number, r);
    return f;
}

Json ByNumber(const Json& records, unsigned number) {
    for (const Json& r : records.Items())
        if (r["number"] == number) return r;
    return Json();
}

TEST(DumpFields, EveryStoredFieldShows) {
    const FieldCase cases[] = {
        {"ship.hst",
         [](const TestGame& g) {
             // The name and friendly code are texts; every number shows.
             return Put<44, ShipRecord>(g, "ship.hst", 2, ShipRecordLayout, 9,
                                        Fill<44, ShipRecord>(ShipRecordLayout, {2, 22}, 1000));
         },
         [](const Json& records) { return ByNumber(records, 9); }},
        {"pdata.hst",
         [](const TestGame& g) {
             return Put<30, PlanetRecord>(g, "pdata.hst", 2, PlanetRecordLayout, 9,
                                          Fill<30, PlanetRecord>(PlanetRecordLayout, {2}, 2000));
         },
         [](const Json& records) { return ByNumber(records, 9); }},
        {"bdata.hst",
         [](const TestGame& g) {
             return Put<78, StarbaseRecord>(
                 g, "bdata.hst", 2, StarbaseRecordLayout, 9,
                 Fill<78, StarbaseRecord>(StarbaseRecordLayout, {}, 3000));
         },
         [](const Json& records) { return ByNumber(records, 9); }},
        {"mines.hst",
         [](const TestGame& g) {
             return Put<5, MinefieldRecord>(
                 g, "mines.hst", 0, MinefieldRecordLayout, 9,
                 Fill<5, MinefieldRecord>(MinefieldRecordLayout, {}, 4000));
         },
         [](const Json& records) { return ByNumber(records, 9); }},
        {"hullspec.dat",
         [](const TestGame& g) {
             return Put<16, HullSpec>(g, "hullspec.dat", 0, HullSpecLayout, 9,
                                      Fill<16, HullSpec>(HullSpecLayout, {0}, 5000));
         },
         [](const Json& records) { return ByNumber(records, 9); }},
        {"beamspec.dat",
         [](const TestGame& g) {
             return Put<9, BeamSpec>(g, "beamspec.dat", 0, BeamSpecLayout, 9,
                                     Fill<9, BeamSpec>(BeamSpecLayout, {0}, 5100));
         },
         [](const Json& records) { return ByNumber(records, 9); }},
        {"torpspec.dat",
         [](const TestGame& g) {
             return Put<10, TorpedoSpec>(g, "torpspec.dat", 0, TorpedoSpecLayout, 9,
                                         Fill<10, TorpedoSpec>(TorpedoSpecLayout, {0}, 5200));
         },
         [](const Json& records) { return ByNumber(records, 9); }},
        {"engspec.dat",
         [](const TestGame& g) {
             return Put<15, EngineSpec>(g, "engspec.dat", 0, EngineSpecLayout, 9,
                                        Fill<15, EngineSpec>(EngineSpecLayout, {0}, 5300));
         },
         [](const Json& records) { return ByNumber(records, 9); }},
        {"xyplan.dat",
         [](const TestGame& g) {
             return Put<3, PlanetLocation>(g, "xyplan.dat", 0, PlanetLocationLayout, 9,
                                           Fill<3, PlanetLocation>(PlanetLocationLayout, {}, 5400));
         },
         [](const Json& records) { return ByNumber(records, 9); }},
        {"gen.hst",
         [](const TestGame& g) {
             // The password areas are secret: they never show.
             return Put<16, GameHeader>(g, "gen.hst", 0, GameHeaderLayout, 1,
                                        Fill<16, GameHeader>(GameHeaderLayout, {14, 15}, 600));
         },
         [](const Json& records) { return records[0]; }},
        {"nextturn.hst",
         [](const TestGame& g) {
             return Put<2, TurnHeader>(g, "nextturn.hst", 0, TurnHeaderLayout, 1,
                                       Fill<2, TurnHeader>(TurnHeaderLayout, {0}, 700));
         },
         [](const Json& records) { return records[0]; }},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.file);
        TestGame g(MakeSampleGame(20));
        Filled f = c.write(g);
        Json record = c.record(Records(g.path(), c.file));
        ASSERT_TRUE(record.IsObject()) << record;
        std::multiset<long long> shown;
        CollectNumbers(record, &shown);
        for (long long v : f.values) EXPECT_TRUE(shown.count(v)) << v << " missing in " << record;
    }
}

TEST(DumpFields, EveryBlockOfAuxDataShows) {
    using namespace auxfile;
    SampleGame sample = MakeSampleGame(20);
    TestGame g(sample);
    // The image's turn, so the file is accepted.
    TurnHeader turn{};
    memcpy(turn.Timestamp, kTimestamp, 18);
    turn.TurnNumber = kTurn;
    g.dir().WriteBytes("nextturn.hst", EncodeRecord(TurnHeaderLayout, turn));
    AuxImage image;
    for (size_t i = 0; i < 16; ++i) image.bytes[kHeaderExtraAt + i] = static_cast<uint8_t>(i + 1);
    image.bytes[kShipAuxAt + 500] = 77;
    image.Alliance(12, 3, 0x1234);
    image.Status(500, 0x4321);
    image.Entry(0, 9, 70000);
    image.Put32(kLongsAt + 4 * 12, 123456789);
    image.Remote(500, 0x8003, 4);
    g.dir().WriteBytes("auxdata.hst", image.bytes);
    Json aux = Records(g.path(), "auxdata.hst")[0];
    EXPECT_EQ(aux["major_version"], 3);
    EXPECT_EQ(aux["minor_version"], 11);
    EXPECT_EQ(aux["turn"]["turn_number"], kTurn);
    EXPECT_EQ(aux["turn"]["timestamp_iso"], "2024-03-14T12:00:00");
    EXPECT_EQ(aux["header_extra"][15], 16);
    EXPECT_EQ(aux["ship_bytes"][500], 77);
    EXPECT_EQ(aux["alliance_matrix"][12][3], 0x1234);
    EXPECT_EQ(aux["ship_status"][500], 0x4321);
    EXPECT_EQ(aux["long_table"][12], 123456789);
    EXPECT_EQ(aux["remote_control_words"][500], 0x8003);
    EXPECT_EQ(aux["remote_owner_words"][500], 4);
    ASSERT_EQ(aux["build_queue"].Size(), 1u);
    EXPECT_EQ(aux["build_queue"][0]["number"], 1);
    EXPECT_EQ(aux["build_queue"][0]["planet_id"], 9);
    EXPECT_EQ(aux["build_queue"][0]["points"], 70000);
    EXPECT_EQ(aux["build_queue"][0]["order_extra"], 0xBEEF);
    EXPECT_EQ(aux["build_queue"][0]["extra"], Json::Parse("[160, 161, 162, 163]"));
    EXPECT_EQ(aux["remote_control"],
              Json::Parse(R"([{"number": 500, "controller": 3, "owner": 4, "forbidden": true}])"));
    // --all: every entry of the queue, queued or not.
    Json all = Records(g.path(), "auxdata.hst", true)[0];
    ASSERT_EQ(all["build_queue"].Size(), 500u);
    EXPECT_EQ(all["build_queue"][499]["number"], 500);
    EXPECT_EQ(all["build_queue"][1]["queued"], false);
    EXPECT_EQ(all["remote_control"].Size(), 501u);
}

// ---- The forms dump adds ---------------------------------------------------

TEST(DumpForms, NumbersCountFromOneInEveryFile) {
    TestGame g(MakeSampleGame(300));
    for (const std::string& file : AllFiles()) {
        Json records = Records(g.path(), file);
        ASSERT_FALSE(records.Empty()) << file;
        long previous = 0;
        for (const Json& r : records.Items()) {
            ASSERT_TRUE(r["number"].IsInteger()) << file;
            EXPECT_GT(r["number"].Int(), previous) << file << ": not in order";
            previous = r["number"].Int();
        }
        // The first number is 1 in every file whose first record exists in this game.
        if (file != "ship.hst" && file != "hullfunc.txt") {
            EXPECT_EQ(records[0]["number"], 1) << file;
        }
    }
}

TEST(DumpForms, NamesTimeStampsAndPlayerLists) {
    SampleGame sample = MakeSampleGame(0);
    sample.Ships = {{4, 3, 12}, {5, 12, 300}};
    sample.Pconfig = "PlayerRace = 1, 2, 7, 4, 5, 6, 3, 8, 9, 10, 11\r\n";
    TestGame g(sample);
    Json ships = Records(g.path(), "ship.hst");
    ASSERT_EQ(ships.Size(), 2u);
    // Player 3 plays race 7.
    EXPECT_EQ(ships[0]["owner_race"], sample.Adjectives[7]);
    EXPECT_EQ(ships[0]["hull_name"], sample.HullNames[12]);
    EXPECT_TRUE(ships[1]["owner_race"].IsNull());
    EXPECT_TRUE(ships[1]["hull_name"].IsNull());
    Json trueHulls = Records(g.path(), "truehull.dat");
    EXPECT_EQ(trueHulls[0]["hull_names"][0], sample.HullNames[1]);
    EXPECT_TRUE(trueHulls[0]["hull_names"][19].IsNull());

    struct Stamp {
        const char* stored;
        const char* iso;  // null: none
    };
    for (const Stamp& s :
         {Stamp{"01-02-199903:04:05", "1999-01-02T03:04:05"}, Stamp{"1-02-1999 03:04:05", nullptr},
          Stamp{"01-02-199903-04:05", nullptr}, Stamp{"01/02/199903:04:05", nullptr}}) {
        TurnHeader h{};
        memcpy(h.Timestamp, s.stored, 18);
        h.TurnNumber = 2;
        g.dir().WriteBytes("nextturn.hst", EncodeRecord(TurnHeaderLayout, h));
        const Json iso = Records(g.path(), "nextturn.hst")[0]["timestamp_iso"];
        if (s.iso)
            EXPECT_EQ(iso, s.iso) << s.stored;
        else
            EXPECT_TRUE(iso.IsNull()) << s.stored;
    }

    // The sample header: every player takes part.
    Json gen = Records(g.path(), "gen.hst")[0];
    EXPECT_EQ(gen["active_players"], Json::Parse("[1,2,3,4,5,6,7,8,9,10,11]"));

    g.Text("hullfunc.txt", "Hull = 1\r\nFunction = 0\r\nPlayersAllowed = + -3 -12\r\n");
    Json functions = Records(g.path(), "hullfunc.txt")[0]["functions"];
    EXPECT_EQ(functions[0]["players"], Json::Parse("[0,1,2,4,5,6,7,8,9,10,11,13,14,15]"));
    EXPECT_EQ(functions[0]["mask"], 0xFFFF & ~(1 << 3) & ~(1 << 12));
}

// A specification file's name ends at its first zero byte and a blank race
// name is "NoName", as the kit's getters show them: the texts of the names
// looked up beside a ship, whatever else the field holds.
TEST(DumpForms, NamesShowAsTheKitsGettersShowThem) {
    SampleGame sample = MakeSampleGame(0);
    sample.Ships = {{4, 2, 3}};
    TestGame g(sample);
    HullSpec hull{};
    const char name[] = "Ab  \0zz";
    memset(hull.Name, ' ', sizeof hull.Name);
    memcpy(hull.Name, name, sizeof name - 1);
    g.PutRecord("hullspec.dat", 0, HullSpecLayout, 3, hull);
    Bytes races = g.dir().ReadBytes("race.nm");
    const size_t adjectives =
        MaxPlayers * (sizeof(RaceNameRecord::LongName) + sizeof(RaceNameRecord::ShortName));
    const size_t width = sizeof(RaceNameRecord::Adjective);
    memset(&races[adjectives + width], ' ', width);  // race 2
    g.dir().WriteBytes("race.nm", races);
    EXPECT_EQ(Records(g.path(), "hullspec.dat")[2]["name"], "Ab");
    EXPECT_EQ(Records(g.path(), "race.nm")[1]["adjective"], "NoName");
    const Json ship = Records(g.path(), "ship.hst")[0];
    EXPECT_EQ(ship["hull_name"], "Ab");
    EXPECT_EQ(ship["owner_race"], "NoName");
}

// --all: every slot, with the records the kit keeps of empty ones, and every
// function of every hull.
TEST(DumpForms, AllShowsEverySlotAndEveryFunction) {
    TestGame g(MakeSampleGame(20));
    MinefieldRecord kept{};
    kept.X = 1234;
    kept.Owner = 3;
    g.PutRecord("mines.hst", 0, MinefieldRecordLayout, 9, kept);  // no units: empty
    Json mines = Records(g.path(), "mines.hst", true);
    ASSERT_EQ(mines.Size(), 500u);
    EXPECT_EQ(mines[8]["in_use"], false);
    EXPECT_EQ(mines[8]["x"], 1234);
    EXPECT_EQ(mines[0]["in_use"], true);
    EXPECT_EQ(Records(g.path(), "mines.hst").Size(), 5u);
    Json hulls = Records(g.path(), "hullfunc.txt", true);
    ASSERT_EQ(hulls.Size(), 105u);
    ASSERT_EQ(hulls[0]["functions"].Size(), 20u);
    EXPECT_EQ(hulls[0]["functions"][19]["mask"], 0);
    EXPECT_EQ(hulls[0]["functions"][19]["players"], Json::Parse("[]"));
    // Without --all only hulls that have a function, and only those functions.
    for (const Json& hull : Records(g.path(), "hullfunc.txt").Items())
        for (const Json& f : hull["functions"].Items()) EXPECT_NE(f["mask"], 0) << hull;
}

TEST(DumpForms, ParametersInTheirTypes) {
    TestGame g;
    g.Text("pconfig.src",
           "AllowMinefields = No\r\nLanguage = English, German, French, Spanish, Italian, Dutch, "
           "Russian, Estonian, en, ge, fr, sp\r\nScoringMethod = None\r\nWrmMassAdd = -10000\r\n"
           "GameName = Caf\x82, \"quoted\"\r\nScanRange = 5\r\n");
    Json params = Records(g.path(), "pconfig.src");
    ASSERT_EQ(params.Size(), static_cast<size_t>(ConfigParameterCount));
    auto named = [&](const char* name) {
        for (const Json& p : params.Items())
            if (p["name"] == name) return p;
        return Json();
    };
    EXPECT_EQ(named("AllowMinefields")["value"], false);
    EXPECT_EQ(named("AllowAlchemy")["value"], true);
    EXPECT_EQ(named("Language")["value"],
              Json::Parse(R"(["English","German","French","Spanish","Italian","Dutch","Russian",
                              "Estonian","English","German","French","Spanish"])"));
    EXPECT_EQ(named("ScoringMethod")["value"], "None");
    EXPECT_EQ(named("WrmMassAdd")["value"], -10000);
    EXPECT_EQ(named("GameName")["value"], "Caf\xC3\xA9, \"quoted\"");
    EXPECT_EQ(named("ScanRange")["value"], Json::Parse("[5,5,5,5,5,5,5,5,5,5,5]"));
    EXPECT_EQ(named("SBQBuildChangePenalty")["value"][10], 2147483647);
    EXPECT_EQ(named("ScanRange")["set"], true);
    EXPECT_EQ(named("SensorRange")["set"], false);
    EXPECT_EQ(params[0]["number"], 1);
    EXPECT_EQ(params[0]["name"], ConfigParameterTable[0].Name);
}

TEST(DumpForms, EveryRefusedLineIsInTheError) {
    TestGame g(MakeSampleGame(10));
    g.Text("pconfig.src", "Foo = 1\r\nScanRange = 1\r\nBar = 2\r\n");
    g.Text("wormhole.txt", "1\r\n1 1 1 1 1 1\r\n2\r\n");
    int status = -1;
    Json out = DumpOf(g.path(), {"pconfig.src", "wormhole.txt"}, false, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out[0]["error"], Json::Parse(R"([
        "pconfig.src: Parameter 'Foo' is not recognized", "pconfig.src: parameter error at line 1",
        "pconfig.src: Parameter 'Bar' is not recognized", "pconfig.src: parameter error at line 3"])"));
    // wormhole.txt needs pconfig.src, which fails.
    EXPECT_FALSE(out[1].Contains("records"));
    g.Text("pconfig.src", "");
    out = DumpOf(g.path(), {"wormhole.txt"}, false, &status);
    EXPECT_EQ(out[0]["error"], Json::Parse(R"([
        "Format error in wormhole file at line 1 -- wormhole ignored",
        "Format error in wormhole file at line 3 -- wormhole ignored"])"));
}

// ---- The document as it is written ---------------------------------------

std::string DumpText(const std::string& dir, const std::vector<std::string>& files,
                     bool all = false, int* status = nullptr) {
    std::string json;
    int s = hkcmd::Dump(RequestFor(dir, files, all), &json, nullptr);
    if (status) *status = s;
    return json;
}

// The layout scripts may compare against: two spaces a level, a line for
// each value, members in their order, a line feed at the end. Here the text
// must be exactly what a pretty writer makes of its values read back, each
// number as written: dump's writer, handed on and taken back a file at a
// time, never leaves its layout.
void ExpectDocumentLayout(const std::string& json) {
    const std::string again = testjson::LaidOut(json);
    ASSERT_NE(again, "") << json.substr(0, 300);
    if (again == json) return;
    size_t at = 0;
    while (at < json.size() && at < again.size() && json[at] == again[at]) ++at;
    ADD_FAILURE() << "layout differs at byte " << at << ": "
                  << json.substr(at < 80 ? 0 : at - 80, 160);
}

TEST(DumpDocument, EveryShapeInTheLayoutOfDump2) {
    std::vector<std::string> files = AllFiles();
    files.push_back("notes.txt");
    for (const SampleGame& sample : {MakeSampleGame(60), MakeFullGame()}) {
        TestGame g(sample);
        // Real numbers of every form the file may give.
        g.Text("wormhole.txt",
               "1000 1100 2900 2800 10 0.5\r\n1000 1100 2900 2800 10 0.00001\r\n"
               "1000 1100 2900 2800 10 33.333\r\n1000 1100 2900 2800 10 1e-40\r\n");
        for (bool all : {false, true}) {
            SCOPED_TRACE(all ? "--all" : "");
            ExpectDocumentLayout(DumpText(g.path(), files, all));
            ExpectDocumentLayout(DumpText(g.path(), {"ship.hst"}, all));
        }
    }
    TestGame g(MakeSampleGame(20));
    g.dir().Resize("ship.hst", 1000);
    ExpectDocumentLayout(DumpText(g.path(), {"ship.hst", "pdata.hst", "ship.hst"}));
    EXPECT_EQ(DumpText(g.path(), {}), "[]\n");
}

// A decoder that fails after it began to write leaves only the error form
// of its file, and every other file reads as when dumped alone: a turn
// header too short to hold a turn (the decoder reports it), and a kit fatal
// error at a record (the first, one in the middle, one nested in another).
TEST(DumpDocument, AFileWhoseDecoderFailsShowsOnlyItsError) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        const char* failing;
        unsigned long record;  // 0: the short turn header
        const char* error;     // part of the file's one error line
    };
    const Case cases[] = {
        {"short turn header first",
         {"nextturn.hst", "gen.hst"},
         "nextturn.hst",
         0,
         "Can't read file 'nextturn.hst'"},
        {"short turn header between",
         {"race.nm", "nextturn.hst", "gen.hst"},
         "nextturn.hst",
         0,
         "Can't read file 'nextturn.hst'"},
        {"short turn header last",
         {"race.nm", "gen.hst", "nextturn.hst"},
         "nextturn.hst",
         0,
         "Can't read file 'nextturn.hst'"},
        {"first ship", {"ship.hst", "race.nm"}, "ship.hst", 1, "failed for testing"},
        {"a ship in the middle",
         {"race.nm", "ship.hst", "gen.hst"},
         "ship.hst",
         7,
         "failed for testing"},
        {"the last file's last planet",
         {"race.nm", "pdata.hst"},
         "pdata.hst",
         500,
         "record 500 failed for testing"},
        {"a queue entry inside the record",
         {"gen.hst", "auxdata.hst", "race.nm"},
         "auxdata.hst",
         3,
         "record 2 failed for testing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGame g(MakeSampleGame(60));
        g.dir().Resize("nextturn.hst", 10);
        if (c.record) {
            // A whole turn header again, and two queued builds for auxdata.hst.
            TurnHeader turn{};
            memcpy(turn.Timestamp, auxfile::kTimestamp, 18);
            turn.TurnNumber = auxfile::kTurn;
            g.dir().WriteBytes("nextturn.hst", EncodeRecord(TurnHeaderLayout, turn));
            auxfile::AuxImage image;
            image.Entry(0, 9, 70000);
            image.Entry(1, 10, 60000);
            g.dir().WriteBytes("auxdata.hst", image.bytes);
        }
        std::vector<Json> alone;
        for (const std::string& file : c.files) alone.push_back(DumpOf(g.path(), {file})[0]);
        hkcmd::SetRecordFailureForTesting(c.failing, c.record);
        int status = -1;
        const std::string json = DumpText(g.path(), c.files, false, &status);
        hkcmd::SetRecordFailureForTesting("", 0);
        EXPECT_EQ(status, 1);
        ExpectDocumentLayout(json);
        const Json out = Json::Parse(json);
        ASSERT_TRUE(out.IsArray() && out.Size() == c.files.size()) << json.substr(0, 300);
        for (size_t i = 0; i < c.files.size(); ++i) {
            if (c.files[i] != c.failing) {
                EXPECT_EQ(out[i], alone[i]) << c.files[i];
                continue;
            }
            const Json failed = out[i];
            EXPECT_EQ(failed.Size(), 3u) << failed;
            EXPECT_EQ(failed["file"], c.failing);
            EXPECT_EQ(failed["needs"], alone[i]["needs"]);
            ASSERT_EQ(failed["error"].Size(), 1u) << failed;
            EXPECT_NE(failed["error"][0].String().find(c.error), std::string::npos) << failed;
        }
    }
}

// The document goes out a file at a time, each part ending with a whole
// file's object, and once a part is refused nothing more is written.
TEST(DumpDocument, PartsEndWithWholeFilesAndStopWhenRefused) {
    TestGame g(MakeSampleGame(60));
    const std::vector<std::string> files = {"ship.hst", "race.nm", "gen.hst"};
    const std::string whole = DumpText(g.path(), files);
    for (int refuse = -1; refuse < 4; ++refuse) {
        SCOPED_TRACE("refused part " + std::to_string(refuse));
        std::vector<std::string> parts;
        const int status = hkcmd::DumpTo(
            RequestFor(g.path(), files, false),
            [&](std::string_view part) {
                parts.emplace_back(part);
                return static_cast<int>(parts.size()) - 1 == refuse ? 0 : 1;
            },
            nullptr);
        EXPECT_EQ(status, refuse < 0 ? 0 : 1);
        if (refuse < 0) {
            ASSERT_EQ(parts.size(), 4u);
            std::string joined;
            for (const std::string& part : parts) joined += part;
            EXPECT_EQ(joined, whole);
            // Each file's part closes its object at the document's first level.
            for (size_t i = 0; i < 3; ++i)
                EXPECT_EQ(parts[i].substr(parts[i].size() - 4), "\n  }") << i;
            EXPECT_EQ(parts[3], "\n]\n");
        } else {
            EXPECT_EQ(parts.size(), static_cast<size_t>(refuse) + 1);
        }
    }
}

// A name that is no host file comes back as given, made valid UTF-8: each
// byte that starts no valid sequence, and a sequence cut short, become U+FFFD.
TEST(DumpDocument, AnUnknownNameIsValidUtf8) {
    TestGame g(MakeSampleGame(10));
    const std::string kReplacement = "\xEF\xBF\xBD";
    struct Case {
        std::string given;
        std::string shown;
    };
    const Case cases[] = {
        {"notes.txt", "notes.txt"},
        {"caf\xC3\xA9.txt", "caf\xC3\xA9.txt"},
        {"bad\xFF.hst", "bad" + kReplacement + ".hst"},
        {"\xFF\xFE", kReplacement + kReplacement},
        {"cut\xE2\x82", "cut" + kReplacement},
        {"cut\xE2\x82 short", "cut" + kReplacement + " short"},
        {"tab\tquote\"back\\slash\x01", "tab\tquote\"back\\slash\x01"},
    };
    std::vector<std::string> names;
    for (const Case& c : cases) names.push_back(c.given);
    int status = -1;
    const std::string json = DumpText(g.path(), names, false, &status);
    EXPECT_EQ(status, 1);
    const Json out = Json::Parse(json);
    ASSERT_TRUE(out.IsArray()) << json;
    ASSERT_EQ(out.Size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(out[i]["file"], cases[i].shown) << i;
        EXPECT_EQ(out[i]["error"], Json::Parse(R"(["not a host file"])")) << i;
    }
}

// A text longer than any field of a record is still shown whole.
TEST(DumpDocument, ALongMessageLineIsWhole) {
    TestGame g(MakeSampleGame(10));
    // 100 characters of code page 437 that take two bytes each in UTF-8.
    std::string name;
    std::string shown;
    for (int i = 0; i < 50; ++i) {
        name += "Q\x82";
        shown += "Q\xC3\xA9";
    }
    g.Text("pconfig.src", name + name + " = 1\r\n");
    const Json out = DumpOf(g.path(), {"pconfig.src"});
    ASSERT_TRUE(out[0].Contains("error")) << out[0];
    EXPECT_EQ(out[0]["error"][0],
              "pconfig.src: Parameter '" + shown + shown + "' is not recognized");
}

// ---- The schema ------------------------------------------------------------

std::string SchemaText() {
    std::ifstream in(DUMP_SCHEMA, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// docs/dump.schema.json is, byte for byte, what the declarations make of it:
// their records and the words around them. After a change of a declaration
// the schema made is written into the test's temporary folder, to be copied
// over.
TEST(DumpSchema, IsMadeFromTheDeclarations) {
    const std::string schema = SchemaText();
    const std::string made = hkcmd::DeclaredDumpSchema(schema);
    ASSERT_NE(made, "") << DUMP_SCHEMA << " is no schema";
    if (made == schema) return;
    const std::string fresh = ::testing::TempDir() + "dump.schema.json";
    std::ofstream(fresh, std::ios::binary) << made;
    ADD_FAILURE() << DUMP_SCHEMA << " is not the declarations' schema; the one they make: cp "
                  << fresh << " " << DUMP_SCHEMA;
}

// What dump adds to the declared fields, as the man page lists it.
const std::set<std::string> kAdded = {"number",        "in_use",         "queued",
                                      "owner_race",    "hull_name",      "hull_names",
                                      "timestamp_iso", "active_players", "players_with_password",
                                      "remote_control"};

// The JSON type of a declared field's values in the schema.
std::string SchemaType(const Json& property) {
    if (property.Contains("$ref")) return "number";
    if (property["type"] == "string") return "text";
    if (property["type"] == "array") return "array of " + property["maxItems"].Text();
    return property.Text();
}

std::string DeclaredType(const FieldDecl& f) {
    if (f.Meaning == MEANING_RECORDS) return "array of ";
    if (f.Meaning == MEANING_TEXT) return "text";
    if (f.Count == 1 && f.Meaning != MEANING_BYTES) return "number";
    // A matrix shows as its rows.
    return "array of " + std::to_string(f.Columns ? f.Count / f.Columns : f.Count);
}

// Every declared field that shows is in its kind's schema under its name,
// with its description and the type of its values; a secret one is not, and
// nothing but the fields and what dump adds is there.
TEST(DumpSchema, HoldsEveryDeclaredFieldAndNothingElse) {
    const Json schema = Json::Parse(SchemaText());
    const Json defs = schema["$defs"];
    ASSERT_TRUE(defs.IsObject());
    for (const RecordKind& kind : RecordKinds()) {
        SCOPED_TRACE(kind.Name);
        const bool frame = (kind.Flags & RECORDS_FRAME) != 0;
        const Json properties = frame ? defs["file"]["properties"] : defs[kind.Name]["properties"];
        ASSERT_TRUE(properties.IsObject());
        // The keys declared, by the object that holds them ("": the record's).
        std::map<std::string, std::set<std::string>> named;
        for (uint16_t i = 0; i < kind.FieldCount; ++i) {
            const FieldDecl& f = kind.Fields[i];
            const std::string group = f.Group && f.Meaning != MEANING_RECORDS ? f.Group : "";
            const Json in = group.empty() ? properties : properties[group]["properties"];
            named[group].insert(f.Name);
            // One object cannot hold a field and a member dump adds of one name.
            EXPECT_FALSE(kAdded.count(f.Name)) << f.Name << " is a name dump gives its own member";
            if (!group.empty()) named[""].insert(group);
            if (f.Flags & FIELD_SECRET) {
                EXPECT_FALSE(in.Contains(f.Name)) << f.Name;
                continue;
            }
            ASSERT_TRUE(in.Contains(f.Name)) << f.Name;
            EXPECT_EQ(in[f.Name]["description"], f.Description) << f.Name;
            const std::string type = SchemaType(in[f.Name]);
            EXPECT_EQ(type.substr(0, DeclaredType(f).size()), DeclaredType(f)) << f.Name;
        }
        if (frame) continue;
        for (const auto& [group, keys] : named) {
            const Json in = group.empty() ? properties : properties[group]["properties"];
            for (const std::string& key : in.Keys())
                EXPECT_TRUE(keys.count(key) || kAdded.count(key)) << key << " is not declared";
        }
    }
}

// A declared record's members come in the order of its schema's, which is
// the order of the declaration: checked over every record of a dump, nested
// ones too.
void ExpectSchemaOrder(const Json& defs, const Json& def, const Json& value,
                       const std::string& where) {
    if (value.IsArray()) {
        const Json items = def["items"];
        if (!items.Contains("$ref")) return;
        const std::string ref = items["$ref"].String();
        const Json itemDef = defs[ref.substr(ref.rfind('/') + 1)];
        if (!itemDef.Contains("properties")) return;
        for (size_t i = 0; i < value.Size(); ++i)
            ExpectSchemaOrder(defs, itemDef, value[i], where + "/" + std::to_string(i));
        return;
    }
    if (!value.IsObject()) return;
    if (value["in_use"] == false && def["properties"]["in_use"].Contains("const")) {
        EXPECT_EQ(value.Keys(), (std::vector<std::string>{"number", "in_use"})) << where;
        return;
    }
    EXPECT_EQ(value.Keys(), def["properties"].Keys()) << where;
    for (const std::string& key : value.Keys())
        ExpectSchemaOrder(defs, def["properties"][key], value[key], where + "/" + key);
}

TEST(DumpSchema, MembersComeInTheDeclarationsOrder) {
    const Json defs = Json::Parse(SchemaText())["$defs"];
    SampleGame sample = MakeSampleGame(60);
    TestGame g(sample);
    TurnHeader turn{};
    memcpy(turn.Timestamp, auxfile::kTimestamp, 18);
    turn.TurnNumber = auxfile::kTurn;
    g.dir().WriteBytes("nextturn.hst", EncodeRecord(TurnHeaderLayout, turn));
    auxfile::AuxImage image;
    image.Entry(0, 9, 70000);
    g.dir().WriteBytes("auxdata.hst", image.bytes);
    int shown = 0;
    for (bool all : {false, true}) {
        const Json out = DumpOf(g.path(), AllFiles(), all);
        for (const Json& file : out.Items()) {
            const int row = FindLoadStep(file["file"].String().c_str());
            const RecordKind* kind = nullptr;
            for (const RecordKind& k : RecordKinds())
                if (k.Step == row && !(k.Flags & (RECORDS_FRAME | RECORDS_NESTED))) kind = &k;
            if (!kind) continue;
            ASSERT_TRUE(file.Contains("records")) << file.Text().substr(0, 300);
            for (const Json& record : file["records"].Items()) {
                ExpectSchemaOrder(defs, defs[kind->Name], record, file["file"].String());
                ++shown;
            }
        }
    }
    EXPECT_GT(shown, 1000);
}

// Every shape once: each file of a game with and without --all, files that
// are not read, records holding extreme values, every file damaged
// (errors), and a name that is no file.
TEST(DumpSchema, EveryDumpValidates) {
    const std::string python = PYTHON_BINARY;
    if (python.empty()) GTEST_SKIP() << "no python3";
    GameDir out;
    int n = 0;
    auto keep = [&](const std::string& dir, std::vector<std::string> files, bool all) {
        std::string json;
        hkcmd::Dump(RequestFor(dir, files, all), &json, nullptr);
        out.WriteText("dump-" + std::to_string(n++) + ".json", json);
    };
    std::vector<std::string> files = AllFiles();
    files.push_back("notes.txt");
    SampleGame odd = MakeSampleGame(60, 5);
    odd.Ships.push_back({401, 12, 300});
    odd.Pconfig = "AllowWormholes = No\r\nPlayerRace = 5, 5, 1, 2, 3, 4, 6, 7, 8, 9, 11\r\n";
    for (const SampleGame& sample : {MakeSampleGame(60), odd}) {
        TestGame g(sample);
        keep(g.path(), files, false);
        keep(g.path(), files, true);
    }
    // Records of every declared kind all of whose bytes are 0xFF (the largest
    // unsigned values, -1) or 0x80 (below 0 where signed): any value a file
    // may hold is one the schema takes. auxdata.hst keeps its version and turn.
    for (const uint8_t fill : {uint8_t{0xFF}, uint8_t{0x80}}) {
        TestGame g(MakeSampleGame(20));
        for (const RecordKind& kind : RecordKinds()) {
            const std::string file = LoadSteps[kind.Step].File;
            Bytes bytes = g.dir().ReadBytes(file);
            uint32_t from = RecordFileOffset(&kind, kind.First);
            uint32_t to = kind.Flags & RECORDS_BY_COLUMN
                              ? RecordsFileEnd(&kind)
                              : from + std::min(3u, RecordCount(kind)) * kind.FileRecordSize;
            if (strcmp(kind.Name, "auxdata") == 0) {
                from = FieldFileOffset(
                    &kind,
                    static_cast<uint16_t>(FieldIndex(&kind, FindField(&kind, "header_extra"))), 1);
                to = AuxBuildQueueOffset;
            }
            ASSERT_LE(to, bytes.size()) << kind.Name;
            std::fill(bytes.begin() + from, bytes.begin() + to, fill);
            g.dir().WriteBytes(file, bytes);
        }
        for (const RecordKind& kind : RecordKinds())
            if (!(kind.Flags & (RECORDS_FRAME | RECORDS_NESTED)))
                keep(g.path(), {LoadSteps[kind.Step].File}, fill == 0xFF);
    }
    Random rnd{99};
    for (int i = 0; i < LoadStepCount; ++i) {
        TestGame g(MakeSampleGame(20, static_cast<uint32_t>(i)));
        const std::string file = LoadSteps[i].File;
        g.dir().WriteBytes(file, Damage(g.dir().ReadBytes(file), rnd));
        keep(g.path(), {file}, i % 2 == 0);
    }
    ChildResult r = RunProgram({python, DUMP_VALIDATOR, DUMP_SCHEMA, out.path()});
    if (r.status == 2) GTEST_SKIP() << r.out;
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(std::to_string(n) + " documents, 0 invalid"), std::string::npos) << r.out;
}

// ---- Several files in one dump ---------------------------------------------

// The objects of a dump's text, each as written.
std::vector<std::string> Parts(const std::string& json) {
    std::vector<std::string> parts;
    if (json == "[]\n") return parts;
    // Each object starts at a line "  {" and ends at a line "  }".
    size_t at = json.find("\n  {");
    while (at != std::string::npos) {
        const size_t end = json.find("\n  }", at + 1);
        if (end == std::string::npos) {
            parts.push_back("unended: " + json.substr(at + 1));
            break;
        }
        parts.push_back(json.substr(at + 1, end + 4 - at - 1));
        at = json.find("\n  {", end + 1);
    }
    return parts;
}

// Several files share their loads, yet each file's object and messages are
// those of the file dumped alone: over varied games and games with one file
// damaged, removed or not read, in table order, backwards, and with a file
// asked for twice.
TEST(DumpSeveral, EachFileReadsAsItDoesAlone) {
    std::vector<SampleGame> games = VariedGames();
    std::vector<std::function<void(const TestGame&)>> edits(games.size(), [](const TestGame&) {});
    Random rnd{4242};
    for (int i = 0; i < LoadStepCount; ++i) {
        const std::string file = LoadSteps[i].File;
        games.push_back(MakeSampleGame(40, static_cast<uint32_t>(i)));
        edits.push_back([file, &rnd](const TestGame& g) {
            g.dir().WriteBytes(file, Damage(g.dir().ReadBytes(file), rnd));
        });
        games.push_back(MakeSampleGame(40, static_cast<uint32_t>(i)));
        edits.push_back([file](const TestGame& g) { g.Remove(file); });
    }
    SampleGame badConfig = MakeSampleGame(40);
    badConfig.Pconfig = "ScanRange = many\r\nGameName = " + std::string(40, 'g') + "\r\n";
    games.push_back(badConfig);
    edits.push_back([](const TestGame&) {});

    std::vector<std::string> forwards = AllFiles();
    std::vector<std::string> backwards(forwards.rbegin(), forwards.rend());
    const std::vector<std::string> mixed = {"ship.hst",     "pconfig.src", "ship.hst",
                                            "hullfunc.txt", "pdata.hst",   "wormhole.txt",
                                            "nextturn.hst", "auxdata.hst", "race.nm"};
    for (size_t n = 0; n < games.size(); ++n) {
        TestGame g(games[n]);
        edits[n](g);
        for (const auto& files : {forwards, backwards, mixed}) {
            std::string json;
            std::string messages;
            const int status =
                hkcmd::Dump(RequestFor(g.path(), files, n % 2 == 1), &json, &messages);
            std::vector<std::string> want;
            std::string wantMessages;
            int wantStatus = hkcmd::kStatusOk;
            for (const std::string& file : files) {
                std::string one;
                std::string oneMessages;
                if (hkcmd::Dump(RequestFor(g.path(), {file}, n % 2 == 1), &one, &oneMessages) !=
                    hkcmd::kStatusOk)
                    wantStatus = hkcmd::kStatusProblems;
                for (const std::string& part : Parts(one)) want.push_back(part);
                wantMessages += oneMessages;
            }
            // Compared part by part: a diff of whole documents would not fit in memory.
            const std::vector<std::string> got = Parts(json);
            ASSERT_EQ(got.size(), want.size()) << "game " << n << ", first " << files[0];
            for (size_t k = 0; k < got.size(); ++k) {
                if (got[k] == want[k]) continue;
                size_t at = 0;
                while (at < got[k].size() && at < want[k].size() && got[k][at] == want[k][at]) ++at;
                ADD_FAILURE() << "game " << n << ", first " << files[0] << ": part " << k
                              << " differs at byte " << at << ":\n"
                              << got[k].substr(at > 200 ? at - 200 : 0, 400) << "\n--- alone:\n"
                              << want[k].substr(at > 200 ? at - 200 : 0, 400);
                return;
            }
            EXPECT_EQ(messages, wantMessages) << "game " << n << ", first " << files[0];
            EXPECT_EQ(status, wantStatus) << "game " << n;
        }
    }
}

// A file's messages are those of its own load and its needs', whatever the
// files before it loaded; a name source's stay out, as they do alone.
TEST(DumpSeveral, AFilesMessagesAreThoseOfItsLoadAndItsNeeds) {
    const std::string warning =
        "Warning: pconfig.src: assignment to 'GameName' exceeds string length\n";
    struct Case {
        const char* config;
        std::vector<std::string> files;
        int warnings;  // how often the pconfig.src warning comes
    };
    const Case cases[] = {
        {"", {"ship.hst"}, 0},
        {"", {"pdata.hst"}, 1},
        {"", {"ship.hst", "pdata.hst"}, 1},
        {"", {"pdata.hst", "ship.hst", "hullfunc.txt", "race.nm"}, 2},
        {"", {"pconfig.src", "pdata.hst", "pconfig.src"}, 3},
        {"AllowWormholes = No\r\n", {"ship.hst", "wormhole.txt"}, 1},
        {"AllowWormholes = Yes\r\n", {"ship.hst", "wormhole.txt"}, 1},
    };
    for (const Case& c : cases) {
        SampleGame sample = MakeSampleGame(40);
        sample.Pconfig = "% korvan\r\nGameName = " + std::string(40, 'g') + "\r\n" + c.config;
        TestGame g(sample);
        std::string json;
        std::string messages;
        EXPECT_EQ(hkcmd::Dump(RequestFor(g.path(), c.files, false), &json, &messages),
                  hkcmd::kStatusOk);
        std::string want;
        for (int i = 0; i < c.warnings; ++i) want += warning;
        EXPECT_EQ(messages, want) << c.files.back() << " " << c.config;
    }
}

// Every file must be there to be dumped, also one navrank does without; the
// kit's own message says where it was looked for.
TEST(DumpSeveral, AFileThatIsNotThereIsItsError) {
    // The warning of pconfig.src, a need of some, is not part of their error.
    SampleGame sample = MakeSampleGame(40);
    sample.Pconfig = "GameName = " + std::string(40, 'g') + "\r\n";
    for (int i = 0; i < LoadStepCount; ++i) {
        const std::string file = LoadSteps[i].File;
        TestGame g(sample);
        g.Remove(file);
        std::string upper = file;
        for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        const std::string said = "unable to open '" + g.path() + "/" + upper + "' for reading";
        for (const std::vector<std::string>& files :
             {std::vector<std::string>{file}, std::vector<std::string>{"ship.hst", file}}) {
            if (file == "ship.hst" && files.size() == 2) continue;
            const Json out = DumpOf(g.path(), files);
            const Json part = out[out.Size() - 1];
            ASSERT_TRUE(part.Contains("error")) << file << ": " << part.Text().substr(0, 300);
            ASSERT_EQ(part["error"].Size(), 1u) << file << ": " << part;
            EXPECT_EQ(part["error"][0], said) << file;
        }
    }
}

// After a decoder's fatal end the next file is read on a fresh kit.
TEST(DumpSeveral, AFileAfterADecodersFatalEndReadsAsAlone) {
    TestGame g(MakeSampleGame(60));
    const Json alone = DumpOf(g.path(), {"pdata.hst", "race.nm"});
    hkcmd::SetRecordFailureForTesting("ship.hst", 3);
    const Json after = DumpOf(g.path(), {"ship.hst", "pdata.hst", "race.nm"});
    hkcmd::SetRecordFailureForTesting("", 0);
    ASSERT_EQ(after.Size(), 3u);
    EXPECT_TRUE(after[0].Contains("error"));
    EXPECT_EQ(after[1], alone[0]);
    EXPECT_EQ(after[2], alone[1]);
}

// The loads of a dump open each file as often as its loader does, and no
// more: not once more to see that it is there, nor once more per file asked
// for (pconfig.src is read once however many files read it).
TEST(DumpSeveral, EachFileIsOpenedOnlyByItsLoader) {
    SampleGame refused = MakeSampleGame(60);
    refused.Pconfig = "ScanRange = many\r\n" + refused.Pconfig;
    const struct {
        SampleGame game;
        std::vector<std::string> files;
        int status;
    } cases[] = {
        {MakeSampleGame(60), {"pconfig.src"}, hkcmd::kStatusOk},
        {MakeSampleGame(60), {"ship.hst"}, hkcmd::kStatusOk},
        {MakeSampleGame(60), {"pdata.hst", "ship.hst", "pconfig.src"}, hkcmd::kStatusOk},
        {MakeSampleGame(60), AllFiles(), hkcmd::kStatusOk},
        // Refused, but read once all the same.
        {refused, {"pconfig.src"}, hkcmd::kStatusProblems},
    };
    for (const auto& c : cases) {
        TestGame g(c.game);
        // The rows these files read, each loaded once in table order.
        uint32_t rows = (1u << FindLoadStep("race.nm")) | (1u << FindLoadStep("pconfig.src")) |
                        (1u << FindLoadStep("hullspec.dat"));
        for (const std::string& file : c.files) {
            const int index = FindLoadStep(file.c_str());
            rows |= (1u << index) | LoadStepNeeds(index);
        }
        hkcmd::RestartKit(g.path(), g.path());
        unsigned long before = GameFilesOpenedForTesting();
        hkcmd::RunGuarded(
            [rows] {
                for (int i = 0; i < LoadStepCount; ++i) {
                    const LoadStep& step = LoadSteps[i];
                    if (!(rows & (1u << i))) continue;
                    if (step.LoadReporting)
                        step.LoadReporting([](void*, unsigned, const char*) {}, nullptr);
                    else
                        step.Load();
                }
                return 1;
            },
            nullptr);
        const unsigned long loaders = GameFilesOpenedForTesting() - before;
        hkcmd::RestartKitWithoutGame();
        before = GameFilesOpenedForTesting();
        std::string json;
        EXPECT_EQ(hkcmd::Dump(RequestFor(g.path(), c.files, false), &json, nullptr), c.status);
        EXPECT_EQ(GameFilesOpenedForTesting() - before, loaders) << c.files[0];
    }
}

}  // namespace
