// Writes the seed corpora and the configuration dictionary of the fuzz
// targets from the sample game: seeds OUTDIR makes OUTDIR/<target>/ and
// OUTDIR/pconfig.dict.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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
        std::string name = row.name;
        if (name == "RaceTaxRate" || name == "ColonialFighterSweepRate" ||
            name == "ColonialFighterSweepRange")
            continue;
        every += name + " = " + row.defaultText + "\r\n";
    }
    ok &= Put(config / "every", every);

    fs::path values = dir("values");
    for (int i = 0; i < ConfigParameterCount; ++i)
        ok &= Put(values / ("row" + std::to_string(i)),
                  Byte(i & 0xFF) + Byte(i >> 8) + ConfigParameterTable[i].defaultText);

    fs::path hullfunc = dir("hullfunc");
    ok &= Put(hullfunc / "sample", Slurp(game / "hullfunc.txt"));
    ok &= Put(
        hullfunc / "keywords",
        "%hullfunc\r\nInitialize = Clear\r\nHull = 1\r\nFunction = 16\r\nRacesAllowed = +1 -2 3\r\n"
        "Hull = 105\r\nFunction = GloryDeviceHighDamage\r\nPlayersAllowed = -1 "
        "+11\r\n%other\r\nHull = 3\r\n");

    fs::path worm = dir("wormhole");
    ok &= Put(worm / "sample", Slurp(game / "wormhole.txt"));

    fs::path names = dir("names");
    ok &= Put(names / "race", Byte(0) + Slurp(game / "race.nm"));
    ok &= Put(names / "planet", Byte(1) + Slurp(game / "planet.nm"));

    fs::path aux = dir("auxdata");
    ok &= Put(aux / "sample", Slurp(game / "auxdata.hst"));

    fs::path binary = dir("binary");
    for (int i = 0; i < static_cast<int>(std::size(kBinaryFiles)); ++i)
        ok &= Put(binary / kBinaryFiles[i], Byte(i) + Slurp(game / kBinaryFiles[i]));

    // hostkit dump: byte 0 picks the file in that target's own order.
    constexpr const char* kDumpFiles[] = {
        "ship.hst",     "pdata.hst",    "bdata.hst",    "mines.hst",   "gen.hst",
        "nextturn.hst", "auxdata.hst",  "hullspec.dat", "engspec.dat", "beamspec.dat",
        "torpspec.dat", "truehull.dat", "race.nm",      "xyplan.dat",  "planet.nm"};
    fs::path dump = dir("hostkit_dump");
    for (int i = 0; i < static_cast<int>(std::size(kDumpFiles)); ++i)
        ok &= Put(dump / kDumpFiles[i], Byte(i) + Slurp(game / kDumpFiles[i]));

    // Whole runs: every file removed, cut in half, and as it is.
    fs::path run = dir("run");
    for (int i = 0; i < static_cast<int>(std::size(kRunFiles)); ++i) {
        const std::string bytes = Slurp(game / kRunFiles[i]);
        const size_t half = bytes.size() / 2;
        ok &= Put(run / (std::string(kRunFiles[i]) + ".gone"), Byte(i) + Byte(0));
        ok &= Put(run / (std::string(kRunFiles[i]) + ".half"),
                  Byte(i) + Byte(1) + Byte(static_cast<int>(half & 0xFF)) +
                      Byte(static_cast<int>(half >> 8)));
        ok &= Put(run / kRunFiles[i], Byte(i) + Byte(2) + bytes);
    }

    // Keywords of the configuration files.
    std::string dict;
    auto word = [&](const std::string& w) { dict += "\"" + w + "\"\n"; };
    for (const ConfigParameter& row : ConfigParameterTable) word(row.name);
    for (const char* w : {"Yes", "No", "True", "False", "English", "German", "French", "Spanish",
                          "Italian", "Dutch", "Russian", "Estonian", "None", "Compatible",
                          "% korvan", " = ", "\\x0d\\x0a", "#"})
        word(w);
    ok &= Put(out / "pconfig.dict", dict);

    fs::remove_all(game);
    return ok ? 0 : 1;
}
