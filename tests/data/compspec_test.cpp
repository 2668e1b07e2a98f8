// Beams, torpedoes and engines: three modules built the same way, tested
// side by side.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kit/data/beamspec.h"
#include "kit/data/engspec.h"
#include "kit/data/torpspec.h"
#include "tests/support/datacheck.h"
#include "tests/support/isolate.h"
#include "tests/support/kittest.h"

using namespace hostkit;

namespace {

using NumberGetter = uint16_t (*)(uint16_t);
using NameGetter = char* (*)(uint16_t, char*);

// Record k of every file below: the name "<label> k", and the n-th number field
// (counting from 1) holds k * 100 + n.
std::string NameOf(const char* label, uint16_t k) {
    // The result is exactly 20 characters with no terminator counted, as the name fields need:
    // "Beam 10" is followed by 13 spaces.
    return Padded(std::string(label) + " " + std::to_string(k), 20);
}

// The number fields of each record, in file order.
constexpr std::array<uint16_t BeamSpec::*, 8> kBeamNumbers = {
    &BeamSpec::Cost, &BeamSpec::Tritanium, &BeamSpec::Duranium,  &BeamSpec::Molybdenum,
    &BeamSpec::Mass, &BeamSpec::TechLevel, &BeamSpec::KillPower, &BeamSpec::DamagePower};
constexpr std::array<uint16_t TorpedoSpec::*, 9> kTorpedoNumbers = {
    &TorpedoSpec::TorpedoCost, &TorpedoSpec::LauncherCost, &TorpedoSpec::Tritanium,
    &TorpedoSpec::Duranium,    &TorpedoSpec::Molybdenum,   &TorpedoSpec::Mass,
    &TorpedoSpec::TechLevel,   &TorpedoSpec::KillPower,    &TorpedoSpec::DamagePower};
// Engines have no mass here, and their fuel use is left out because it is an array of wider
// numbers that WriteEngines fills by itself.
constexpr std::array<uint16_t EngineSpec::*, 5> kEngineNumbers = {
    &EngineSpec::Cost, &EngineSpec::Tritanium, &EngineSpec::Duranium, &EngineSpec::Molybdenum,
    &EngineSpec::TechLevel};

// The n-th field (from 0) gets first + n * step.
template <class R, std::size_t N>
void FillNumbers(R& record, const std::array<uint16_t R::*, N>& fields, unsigned first,
                 unsigned step) {
    // The member pointers let one loop fill three unrelated record types. The order of the array
    // decides the values, so it must match the order of the getters in Modules.
    for (std::size_t n = 0; n < N; ++n) record.*fields[n] = static_cast<uint16_t>(first + n * step);
}

void WriteBeams(const std::string& path) {
    RecordFile f(path);
    for (uint16_t k = 1; k <= 10; ++k) {
        BeamSpec b{};
        memcpy(b.Name, NameOf("Beam", k).data(), 20);
        // Record 3 gets Cost 301, Tritanium 302 and so on up to DamagePower 308. No two fields of
        // the file share a value, so a getter that reads a neighbouring field or record is caught.
        FillNumbers(b, kBeamNumbers, k * 100u + 1, 1);
        f.Record(BeamSpecLayout, b);
    }
}

void WriteTorpedoes(const std::string& path) {
    RecordFile f(path);
    for (uint16_t k = 1; k <= 10; ++k) {
        TorpedoSpec t{};
        memcpy(t.Name, NameOf("Torpedo", k).data(), 20);
        FillNumbers(t, kTorpedoNumbers, k * 100u + 1, 1);
        f.Record(TorpedoSpecLayout, t);
    }
}

// Fuel use at warp w is k * 100000 + w, so warp 9 is above 65535.
void WriteEngines(const std::string& path) {
    RecordFile f(path);
    for (uint16_t k = 1; k <= 9; ++k) {
        EngineSpec e{};
        memcpy(e.Name, NameOf("Engine", k).data(), 20);
        FillNumbers(e, kEngineNumbers, k * 100u + 1, 1);
        // Warps count from 1 and the array from 0, so warp 9 is stored at index 8; for engine 1 it
        // is 100009.
        for (uint32_t w = 1; w <= 9; ++w) e.FuelUse[w - 1] = k * 100000u + w;
        f.Record(EngineSpecLayout, e);
    }
}

// One row tells the shared tests all they need to know about a module, so they can loop over the
// three. The file name is kept in two spellings because the message about a failed open shows it
// in upper case and the one about a short file in lower case.
struct Module {
    const char* file;
    const char* upper;
    const char* source;
    const char* numberCheck;  // the failed check of a number out of range
    const char* label;
    // The count times recordSize is the length of a complete file: 360 bytes for beams, 380 for
    // torpedoes and 594 for engines.
    uint16_t count;
    size_t recordSize;
    std::function<void(const std::string&)> write;
    int (*load)();
    NameGetter name;
    std::vector<NumberGetter> numbers;  // in field order
};

const std::vector<Module>& Modules() {
    // Built on the first call and kept, so the reference stays valid for the rest of the run.
    static const std::vector<Module> modules = {
        {"beamspec.dat",
         "BEAMSPEC.DAT",
         "beamspec.cpp",
         "beamspec.cpp: n >= 1 && n <= Count",
         "Beam",
         10,
         36,
         WriteBeams,
         LoadBeamSpecs,
         BeamName,
         {BeamCost, BeamTritanium, BeamDuranium, BeamMolybdenum, BeamMass, BeamTechLevel,
          BeamKillPower, BeamDamagePower}},
        {"torpspec.dat",
         "TORPSPEC.DAT",
         "torpspec.cpp",
         "torpspec.cpp: n >= 1 && n <= Count",
         "Torpedo",
         10,
         38,
         WriteTorpedoes,
         LoadTorpedoSpecs,
         TorpedoName,
         {TorpedoCost, LauncherCost, TorpedoTritanium, TorpedoDuranium, TorpedoMolybdenum,
          TorpedoMass, TorpedoTechLevel, TorpedoKillPower, TorpedoDamagePower}},
        {"engspec.dat",
         "ENGSPEC.DAT",
         "engspec.cpp",
         "engspec.cpp: n >= 1 && n <= Count",
         "Engine",
         9,
         66,
         WriteEngines,
         LoadEngineSpecs,
         EngineName,
         {EngineCost, EngineTritanium, EngineDuranium, EngineMolybdenum, EngineTechLevel}},
    };
    return modules;
}

// Highest k whose record reads back complete (name, every number field and,
// for engines, the fuel use at warp 9).
uint16_t LastCompleteRecord(const Module& m) {
    // Stays 0 if no record is whole. The loop does not stop at the first broken record, so the
    // result is the highest whole one and not a count.
    uint16_t last = 0;
    for (uint16_t k = 1; k <= m.count; ++k) {
        // Room for the 20 characters of a name and its terminator.
        char name[21];
        bool whole = NameOf(m.label, k) == m.name(k, name);
        // The index n starts at 0 while the fields count from 1, hence the added 1: the first
        // number of record 2 must be 201.
        for (size_t n = 0; n < m.numbers.size(); ++n) whole &= m.numbers[n](k) == k * 100 + n + 1;
        // The fuel numbers are not among the getters, so without this test an engine record cut
        // off within them would still pass as whole.
        if (m.load == LoadEngineSpecs) whole &= EngineFuelUse(k, 9) == k * 100000u + 9;
        if (whole) last = k;
    }
    return last;
}

using CompSpecTest = KitTest;

TEST_F(CompSpecTest, GettersReadTheirOwnFields) {
    for (const Module& m : Modules()) {
        m.write(game.File(m.file));
        ASSERT_EQ(m.load(), 1) << m.file;
        EXPECT_EQ(LastCompleteRecord(m), m.count) << m.file;
        for (size_t n = 0; n < m.numbers.size(); ++n)
            EXPECT_EQ(m.numbers[n](3), 300 + n + 1) << m.file << n;
    }
    EXPECT_EQ(EngineFuelUse(4, 1), 400001u);
    EXPECT_EQ(EngineFuelUse(9, 9), 900009u);  // above 16 bits, returned whole
}

TEST_F(CompSpecTest, FileLengths) {
    for (const Module& m : Modules()) {
        size_t full = m.count * m.recordSize;
        struct Case {
            size_t size;
            int result;
            uint16_t last;
        };
        // The lengths are an empty file, one record and a single byte of the next, one byte too
        // few, the exact length and five bytes too many. Only the last two are a success; bytes
        // beyond the last record are ignored.
        const Case cases[] = {{0, 0, 0},
                              {m.recordSize + 1, 0, 1},
                              {full - 1, 0, static_cast<uint16_t>(m.count - 1)},
                              {full, 1, m.count},
                              {full + 5, 1, m.count}};
        for (const Case& c : cases) {
            // Written again for each case, because the resize before it may have cut the file.
            m.write(game.File(m.file));
            game.Resize(m.file, c.size);
            // Loading in a child keeps the parent's tables unloaded, so records from an earlier,
            // longer file cannot be counted in this case. It also captures the message, which must
            // come before the printed result.
            ChildResult r = RunIsolated([&] {
                int result = m.load();
                printf("[%d %u]", result, LastCompleteRecord(m));
            });
            // A short file is reported but does not end the run: load returns 0 and the records
            // read so far stay usable.
            std::string message =
                c.result ? "" : std::string("Error: Can't read file '") + m.file + "'\r\n";
            EXPECT_EQ(r.out,
                      message + "[" + std::to_string(c.result) + " " + std::to_string(c.last) + "]")
                << m.file << " size " << c.size;
        }
    }
    // The record being read when the file ended keeps what was read of it.
    WriteBeams(game.File("beamspec.dat"));
    // This leaves 359 bytes, so the last number of beam 10 has one of its two bytes in the file.
    // KillPower before it is kept as 1007, while DamagePower stays 0 instead of taking half a
    // number.
    game.Resize("beamspec.dat", 10 * 36 - 1);
    EXPECT_EQ(LoadBeamSpecs(), 0);
    EXPECT_EQ(BeamKillPower(10), 1007);
    EXPECT_EQ(BeamDamagePower(10), 0);
}

TEST_F(CompSpecTest, FilesComeFromTheGameDirectoryFirstAndAreRequired) {
    for (const Module& m : Modules()) {
        // The file is in neither directory yet. That is fatal, unlike a short file, and the
        // message names the path in the root directory, the last place tried.
        ChildResult r = RunIsolated([&] { m.load(); });
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out,
                  "Error: unable to open '" + root.path() + "/" + m.upper + "' for reading\r\n");
        m.write(root.File(m.file));
        ASSERT_EQ(m.load(), 1);
        EXPECT_EQ(m.numbers[0](1), 101);
    }
    // The root directory still holds the beam file from the loop, with Cost 101. Reading 7
    // therefore shows that the game directory's file is taken when both exist.
    RecordFile f(game.File("beamspec.dat"));
    BeamSpec b{};
    b.Cost = 7;
    for (int k = 0; k < 10; ++k) f.Record(BeamSpecLayout, b);
    // The file is closed by hand because f is still in scope when LoadBeamSpecs reads it; in the
    // Write functions f goes out of scope at the return.
    f.Close();
    ASSERT_EQ(LoadBeamSpecs(), 1);
    EXPECT_EQ(BeamCost(1), 7);
}

TEST_F(CompSpecTest, NumbersAndDestinationsAreChecked) {
    for (const Module& m : Modules()) {
        // The buffer starts as "x", so an empty name afterwards must have been stored by the call.
        char name[21] = "x";
        EXPECT_EQ(m.numbers[0](1), 0) << m.file;  // before loading
        EXPECT_EQ(m.name(m.count, name), name);
        EXPECT_EQ(name[0], '\0');
        // The two numbers just outside the valid range. For engines these are 0 and 10, for the
        // others 0 and 11.
        for (uint16_t n : {uint16_t{0}, static_cast<uint16_t>(m.count + 1)}) {
            EXPECT_EQ(FailedCheck([&] { m.numbers[0](n); }), m.numberCheck) << n;
            EXPECT_EQ(FailedCheck([&] { m.name(n, name); }), m.numberCheck) << n;
        }
        // The record number is valid here, so the failed check can only be the one on the
        // destination.
        EXPECT_EQ(FailedCheck([&] { m.name(1, nullptr); }),
                  std::string(m.source) + ": dest != nullptr");
    }
    WriteBeams(game.File("beamspec.dat"));
    ASSERT_EQ(LoadBeamSpecs(), 1);
    char name[21];
    // The name comes back with its padding; a caller that wants "Beam 10" alone has to trim it.
    EXPECT_EQ(std::string(BeamName(10, name)), "Beam 10" + std::string(13, ' '));
}

TEST_F(CompSpecTest, FuelUseChecksEngineAndWarp) {
    WriteEngines(game.File("engspec.dat"));
    ASSERT_EQ(LoadEngineSpecs(), 1);
    // Warp 0 is allowed although the record holds only warps 1 to 9, and it costs no fuel with any
    // engine.
    for (uint16_t k = 1; k <= 9; ++k) EXPECT_EQ(EngineFuelUse(k, 0), 0u) << k;
    const std::string check = "engspec.cpp: engine >= 1 && engine <= MaxEngines && warp <= MaxWarp";
    EXPECT_EQ(FailedCheck([] { EngineFuelUse(1, 10); }), check);
    EXPECT_EQ(FailedCheck([] { EngineFuelUse(10, 1); }), check);
    // Warp 0 does not get round the engine check: an engine out of range fails even where the
    // answer would be 0.
    EXPECT_EQ(FailedCheck([] { EngineFuelUse(0, 0); }), check);
}

}  // namespace
