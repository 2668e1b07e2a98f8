// Writes the seed corpora and the configuration dictionary of the fuzz
// targets from the sample game: seeds OUTDIR makes OUTDIR/<target>/ and
// OUTDIR/pconfig.dict.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "hkcmd/command.h"
#include "hkcmd/history.h"
#include "kit/config/pconfig.h"
#include "tools/samplegame.h"

using namespace hostkit;

namespace {

namespace fs = std::filesystem;

// The run target's file order, which its first byte indexes.
constexpr const char* kRunFiles[] = {
    "beamspec.dat", "torpspec.dat", "race.nm",     "hullspec.dat", "engspec.dat", "truehull.dat",
    "xyplan.dat",   "planet.nm",    "pconfig.src", "nextturn.hst", "pdata.hst",   "ship.hst",
    "bdata.hst",    "mines.hst",    "gen.hst",     "wormhole.txt", "auxdata.hst", "hullfunc.txt"};
constexpr const char* kBinaryFiles[] = {
    "beamspec.dat", "torpspec.dat", "engspec.dat", "hullspec.dat", "truehull.dat", "xyplan.dat",
    "pdata.hst",    "ship.hst",     "bdata.hst",   "mines.hst",    "gen.hst",      "nextturn.hst"};

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Put(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string Byte(int b) { return std::string(1, static_cast<char>(b)); }

// A history as hostkit history writes it: `turns` turns of the sample's races,
// some named as a spreadsheet would take for formulas or with control bytes;
// `squared` scores them as --alt does.
std::string HistorySeed(int turns, int squared = 0) {
    hkcmd::Standings s;
    s.GameName = "=Sample, \"Game\"";
    const char* const names[] = {"Aurelian",   "=1+2",    "@cmd",       "-x",  "\tTab",
                                 "C\x01\\x41", "'quoted", "Say \"hi\"", "a,b", "\xC3\xA9t\xC3\xA9",
                                 "Last"};
    for (int r = 1; r <= 11; ++r) {
        hkcmd::RaceStanding line;
        line.Race = r;
        line.Adjective = names[r - 1];
        line.Ships[static_cast<size_t>(r % 10 + 1)] = static_cast<uint16_t>(r);
        line.Ships[0] = static_cast<uint16_t>(r);
        s.Races.push_back(line);
        s.Totals[0] = static_cast<uint16_t>(s.Totals[0] + r);
        s.Totals[static_cast<size_t>(r % 10 + 1)] =
            static_cast<uint16_t>(s.Totals[static_cast<size_t>(r % 10 + 1)] + r);
    }
    std::vector<hkcmd::HistoryRow> rows;
    for (int t = 1; t <= turns; ++t)
        for (const hkcmd::HistoryRow& row : hkcmd::TurnRows(s, t * 3, squared)) rows.push_back(row);
    return hkcmd::HistoryText(rows, squared);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: seeds OUTDIR\n");
        return 2;
    }
    const fs::path out = argv[1];
    const fs::path game = out / "game";
    fs::create_directories(game);
    SampleGame sample = MakeSampleGame(200);
    if (!WriteSampleGame(game.string(), sample)) return 1;
    bool ok = true;
    auto dir = [&](const char* name) {
        fs::path d = out / name;
        fs::create_directories(d);
        return d;
    };

    // Configuration: the sample's file, a bare one, and one naming every
    // parameter that may be assigned, with its default.
    fs::path config = dir("config");
    ok &= Put(config / "sample", Slurp(game / "pconfig.src"));
    ok &= Put(config / "small", MakeSmallGame().Pconfig);
    std::string every = "% korvan\r\n";
    for (const ConfigParameter& row : ConfigParameterTable) {
        std::string name = row.Name;
        if (name == "RaceTaxRate" || name == "ColonialFighterSweepRate" ||
            name == "ColonialFighterSweepRange")
            continue;
        every += name + " = " + row.DefaultText + "\r\n";
    }
    ok &= Put(config / "every", every);

    fs::path values = dir("values");
    for (int i = 0; i < ConfigParameterCount; ++i)
        ok &= Put(values / ("row" + std::to_string(i)),
                  Byte(i & 0xFF) + Byte(i >> 8) + ConfigParameterTable[i].DefaultText);

    fs::path hullfunc = dir("hullfunc");
    ok &= Put(hullfunc / "sample", Slurp(game / "hullfunc.txt"));
    ok &= Put(
        hullfunc / "keywords",
        "%hullfunc\r\nInitialize = Clear\r\nHull = 1\r\nFunction = 16\r\nRacesAllowed = +1 -2 3\r\n"
        "Hull = 105\r\nFunction = GloryDeviceHighDamage\r\nPlayersAllowed = -1 "
        "+11\r\n%other\r\nHull = 3\r\n");

    fs::path worm = dir("wormhole");
    ok &= Put(worm / "sample", Slurp(game / "wormhole.txt"));

    fs::path aux = dir("auxdata");
    ok &= Put(aux / "sample", Slurp(game / "auxdata.hst"));

    // Every file of the binary loaders and the names from three games (no
    // ships, the sample, every slot used), whole and cut in half, so each
    // loader starts from files that load and files that end early.
    const std::pair<const char*, SampleGame> games[] = {
        {"small", MakeSmallGame()}, {"sample", sample}, {"full", MakeFullGame()}};
    fs::path binary = dir("binary");
    fs::path names = dir("names");
    for (const auto& entry : games) {
        const std::string kind = entry.first;
        const SampleGame& made = entry.second;
        const fs::path from = out / (std::string("game-") + kind);
        fs::create_directories(from);
        if (!WriteSampleGame(from.string(), made)) return 1;
        auto both = [&](const fs::path& d, const std::string& name, const std::string& head,
                        const std::string& bytes) {
            ok &= Put(d / (name + "." + kind), head + bytes);
            ok &= Put(d / (name + "." + kind + ".cut"), head + bytes.substr(0, bytes.size() / 2));
        };
        for (int i = 0; i < static_cast<int>(std::size(kBinaryFiles)); ++i)
            both(binary, kBinaryFiles[i], Byte(i), Slurp(from / kBinaryFiles[i]));
        both(names, "race", Byte(0), Slurp(from / "race.nm"));
        both(names, "planet", Byte(1), Slurp(from / "planet.nm"));
        fs::remove_all(from);
    }

    // hostkit dump: byte 0 picks the file in that target's own order.
    constexpr const char* kDumpFiles[] = {
        "ship.hst",     "pdata.hst",    "bdata.hst",    "mines.hst",   "gen.hst",
        "nextturn.hst", "auxdata.hst",  "hullspec.dat", "engspec.dat", "beamspec.dat",
        "torpspec.dat", "truehull.dat", "race.nm",      "xyplan.dat",  "planet.nm"};
    fs::path dump = dir("hostkit_dump");
    for (int i = 0; i < static_cast<int>(std::size(kDumpFiles)); ++i)
        ok &= Put(dump / kDumpFiles[i], Byte(i) + Slurp(game / kDumpFiles[i]));

    // Whole runs and whole checks: every file removed, cut in half, and as it is.
    for (const char* target : {"run", "hostkit_check", "save"}) {
        fs::path run = dir(target);
        for (int i = 0; i < static_cast<int>(std::size(kRunFiles)); ++i) {
            const std::string bytes = Slurp(game / kRunFiles[i]);
            const size_t half = bytes.size() / 2;
            ok &= Put(run / (std::string(kRunFiles[i]) + ".gone"), Byte(i) + Byte(0));
            ok &= Put(run / (std::string(kRunFiles[i]) + ".half"),
                      Byte(i) + Byte(1) + Byte(static_cast<int>(half & 0xFF)) +
                          Byte(static_cast<int>(half >> 8)));
            ok &= Put(run / kRunFiles[i], Byte(i) + Byte(2) + bytes);
        }
    }

    // The history: as a history, as plain CSV, and names alone.
    fs::path history = dir("history");
    for (int turns : {1, 4}) {
        const std::string text = HistorySeed(turns);
        ok &= Put(history / ("history" + std::to_string(turns)), Byte(0) + text);
        ok &= Put(history / ("csv" + std::to_string(turns)), Byte(1) + text);
    }
    ok &= Put(history / "squared", Byte(0) + HistorySeed(3, 1));
    ok &= Put(history / "names", Byte(2) + Byte(6) + std::string("=Game\0", 6) + "'@\r\n\\x");

    // Keywords of the configuration files.
    std::string dict;
    auto word = [&](const std::string& w) { dict += "\"" + w + "\"\n"; };
    for (const ConfigParameter& row : ConfigParameterTable) word(row.Name);
    for (const char* w : {"Yes", "No", "True", "False", "English", "German", "French", "Spanish",
                          "Italian", "Dutch", "Russian", "Estonian", "None", "Compatible",
                          "% korvan", " = ", "\\x0d\\x0a", "#"})
        word(w);
    ok &= Put(out / "pconfig.dict", dict);

    fs::remove_all(game);
    return ok ? 0 : 1;
}
