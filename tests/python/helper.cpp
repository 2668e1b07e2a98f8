// The Python tests' helper, built on the kit directly:
//
//   hostkit_pytest_helper write DIR sample|varied|wrap|small|other
//       writes a game: the sample game, a game whose every record field varies
//       (texts with code page 437 bytes, odd owners and hulls, alliances, a
//       build queue, remote control), the same on a wrapping map, the small
//       game (no ships, no turn header), or a second sample with other ships.
//   hostkit_pytest_helper query DIR [ROOT]
//       loads the game and answers the queries on standard input, one line
//       each, as the kit answers them (see Answer).
//   hostkit_pytest_helper lock DIR
//       takes the kit's lock of the game directory, says "locked" and holds it
//       until standard input ends.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "kit/config/pconfig.h"
#include "kit/core/doscvt.h"
#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/message.h"
#include "kit/core/textmode.h"
#include "kit/data/gen.h"
#include "kit/data/hullspec.h"
#include "kit/data/loadseq.h"
#include "kit/data/mines.h"
#include "kit/data/planet.h"
#include "kit/data/ship.h"
#include "kit/data/starbase.h"
#include "kit/data/xyplan.h"
#include "kit/ext/auxdata.h"
#include "kit/ext/enum.h"
#include "kit/ext/hullfunc.h"
#include "kit/ext/mapgeom.h"
#include "tools/samplegame.h"

using namespace hostkit;

namespace {

// A xorshift generator: its next state depends on nothing but the current one, so a given seed
// gives the same run of numbers each time. The state must not start at 0, because the shifts and
// xors would then return 0 forever. Adding or removing one draw shifts the values of all the draws
// after it.
struct Random {
    uint32_t state;
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Gives 0 to bound - 1. The bound must not be 0, since it is the divisor.
    uint32_t Below(uint32_t bound) { return Next() % bound; }
    // Both ends are included: Between(900, 3100) adds a remainder of 0 to 2200 to 900.
    uint16_t Between(uint32_t low, uint32_t high) {
        return static_cast<uint16_t>(low + Below(high - low + 1));
    }
};

// A record of random bytes through its layout, so every field holds some value.
template <std::size_t N, class R>
R RandomRecord(const std::array<FieldDescriptor, N>& layout, Random& random) {
    // The buffer has the size of the record in the file, which the layout gives, not the size of
    // the struct. ReadRecord then decodes it through a memory stream as it would a real file.
    // Callers name N as well as R because R cannot be deduced, and a count that differs from the
    // layout's length does not compile.
    std::vector<unsigned char> bytes(LayoutFileSize(layout));
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(random.Next());
    R record{};
    FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
    if (!f || !ReadRecord(layout.data(), static_cast<uint16_t>(N), &record, f)) {
        fprintf(stderr, "helper: cannot decode a random record\n");
        exit(1);
    }
    fclose(f);
    return record;
}

// Writes one binary file and ends the program on failure, so callers have no result to check. The
// file is complete only when the object is destroyed, which is why the callers below put each Out
// in a block or a temporary of its own.
class Out {
public:
    // Opening with "wb" empties a file that is already there. The path comes from the parameter
    // because fp_ is declared, and so set, before path_.
    explicit Out(const std::string& path) : fp_(fopen(path.c_str(), "wb")), path_(path) {
        if (!fp_) Fail();
    }
    // Buffered bytes may reach the disk only in fclose, so a full disk can show up here first.
    ~Out() {
        if (fp_ && fclose(fp_) != 0) Fail();
    }
    // A copy would close the same stream a second time.
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;
    // The low byte goes first whatever the host's byte order: 0x1234 becomes 34 12.
    void Word(uint16_t v) {
        unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
        Raw(b, 2);
    }
    void Raw(const void* data, size_t n) {
        if (fwrite(data, 1, n, fp_) != n) Fail();
    }
    template <std::size_t N, class R>
    void Record(const std::array<FieldDescriptor, N>& layout, const R& record) {
        if (!WriteRecord(layout.data(), static_cast<uint16_t>(N), &record, fp_)) Fail();
    }

private:
    [[noreturn]] void Fail() {
        fprintf(stderr, "helper: cannot write %s: %s\n", path_.c_str(), strerror(errno));
        exit(1);
    }
    FILE* fp_;
    std::string path_;
};

// Fills a fixed field with no ending zero byte: a short text is padded with spaces and a long one
// is cut. "Planet 7" in a field of 20 leaves 12 spaces.
void PutText(char* field, size_t width, const std::string& text) {
    memset(field, ' ', width);
    memcpy(field, text.data(), text.size() < width ? text.size() : width);
}

std::string Config(bool wrap) {
    // The bytes above 0x7f are code page 437 letters. In PlayerRace the entries at places 1, 2, 5
    // and 11 differ from their place, so a player number and a race number cannot stand in for
    // each other in this game.
    std::string text =
        "% korvan\r\n"
        "GameName = Varied \x8e\x99 Game\r\n"
        "AllowWormholes = Yes\r\n"
        "ScanRange = 300, 310, 320, 330, 340, 350, 360, 370, 380, 390, 400\r\n"
        "PlayerRace = 2, 1, 3, 4, 11, 6, 7, 8, 9, 10, 5\r\n"
        "RecycleRate = 80\r\n"
        "GravityWellRange = 3\r\n"
        "Language = German, French, English, Spanish, Italian, Dutch, Russian, Estonian, "
        "English, German, French, Dutch\r\n";
    // The places drawn for this game run from 900 to 3100, beyond the smallest and largest numbers
    // of this rectangle, so some objects can lie outside it.
    if (wrap)
        text +=
            "AllowWraparoundMap = Yes\r\n"
            "WraparoundRectangle = 1000, 2900, 3000, 1500\r\n"
            "RoundGravityWells = Yes\r\n";
    return text;
}

std::string HullFunctions(Random& random) {
    std::string text = "%hullfunc\r\nInitialize = Defaults\r\n";
    // The hull is drawn afresh for each block, so one hull can turn up in several blocks.
    for (int k = 0; k < 30; ++k) {
        text += "Hull = " + std::to_string(1 + random.Below(105)) + "\r\n";
        text += "Function = " + std::to_string(random.Below(HullFunctionCount)) + "\r\n";
        std::string players;
        for (int p = 1; p <= 11; ++p)
            if (random.Below(3) == 0) players += " " + std::to_string(p);
        // Each number in players brings its own leading space, so players 2 and 7 give
        // "PlayersAllowed = 2 7". With none drawn, a dash takes the list's place.
        text += "PlayersAllowed =" + (players.empty() ? std::string(" -") : players) + "\r\n";
    }
    return text;
}

std::string Wormholes(Random& random) {
    std::string text = "# x1 y1 x2 y2 mass stability [x3 y3 x4 y4]\r\n";
    for (int k = 0; k < 12; ++k) {
        for (int c = 0; c < 4; ++c) text += std::to_string(random.Between(900, 3100)) + " ";
        // The mass runs from -100 to 99, and a 0 is replaced by 7 so that no line has mass 0.
        int mass = static_cast<int>(random.Below(200)) - 100;
        text += std::to_string(mass == 0 ? 7 : mass) + " ";
        // The digits after the point are not padded: 5 and 7 give 5.7, not 5.07.
        text += std::to_string(random.Below(100)) + "." + std::to_string(random.Below(100));
        // Adds 0 to 4 of the optional numbers in turn, so just the lines with k = 4 and k = 9 have
        // the full second group. The others end early or have none of it.
        for (int c = 0; c < k % 5; ++c) text += " " + std::to_string(random.Between(900, 3100));
        text += "\r\n";
    }
    return text;
}

// The sample game with every record of the game's own files made up afresh.
int WriteVaried(const std::string& dir, bool wrap) {
    // The seeds differ, so the wrapping game also has other planets, ships and bases, not just
    // another configuration. Neither may be 0 (see Random).
    Random random{wrap ? 0x5eed1234u : 0x5eedf00du};
    SampleGame game = MakeSampleGame(300);
    game.Adjectives[5] = "\x90sk\x82ri";
    game.LongNames[7] = "The Galmoran \x9d Hegemony";
    game.HullNames[12] = "Fr\x82gate \xe0";
    game.HullTech[105] = 11;  // ships of hull 105 have no place in the score table
    game.Pconfig = Config(wrap);
    game.HullFunctions = HullFunctions(random);
    game.Wormholes = Wormholes(random);
    // This writes the complete game first, and the blocks below then replace single files. A
    // change made to game after this call would not reach the files it has written.
    if (!WriteSampleGame(dir, game)) return 0;
    {
        // The sample's hulls with a made-up word in the field nothing reads.
        std::vector<HullSpec> hulls(MaxHulls);
        FILE* in = fopen((dir + "/hullspec.dat").c_str(), "rb");
        if (!in) return 0;
        int read = 1;
        // After the first failed read the && skips the rest, and read stays 0.
        for (HullSpec& h : hulls)
            read = read && ReadRecord(HullSpecLayout.data(),
                                      static_cast<uint16_t>(HullSpecLayout.size()), &h, in);
        fclose(in);
        if (!read) return 0;
        Out f(dir + "/hullspec.dat");
        for (HullSpec& h : hulls) {
            h.Reserved = static_cast<uint16_t>(random.Next());
            f.Record(HullSpecLayout, h);
        }
    }

    // Indexed by planet number; slot 0 stays unused and is not written. The ships below take their
    // orbits from this table, so the planets must be placed first.
    std::array<PlanetLocation, PlanetSlots> where{};
    {
        Out f(dir + "/xyplan.dat");
        for (uint16_t p = 1; p <= MaxPlanets; ++p) {
            where[p] = PlanetLocation{random.Between(900, 3100), random.Between(900, 3100),
                                      random.Below(7)};
            f.Record(PlanetLocationLayout, where[p]);
        }
    }
    {
        Out f(dir + "/planet.nm");
        for (uint16_t p = 1; p <= MaxPlanets; ++p) {
            char name[20];
            PutText(name, sizeof name, "Planet " + std::to_string(p));
            // One byte becomes 0x80 to 0xff, at times inside the padding after the name.
            name[random.Below(20)] = static_cast<char>(0x80 + random.Below(128));
            f.Raw(name, sizeof name);
        }
    }
    {
        Out f(dir + "/ship.hst");
        f.Word(static_cast<uint16_t>(random.Next()));
        for (uint16_t s = 1; s <= MaxShips; ++s) {
            ShipRecord r = RandomRecord<44, ShipRecord>(ShipRecordLayout, random);
            // One draw out of 20 picks the odd case: 0 to 4 leave the ship without an owner, 5
            // gives an owner of 12 to 16, beyond the eleven players, and 6 gives hull 0 or a hull
            // of 106 to 1005. As both tests use the same draw, an odd hull comes with an ordinary
            // owner.
            uint32_t kind = random.Below(20);
            r.Owner = kind < 5 ? 0 : kind == 5 ? 12 + random.Below(5) : 1 + random.Below(11);
            r.Hull = kind == 6
                         ? static_cast<uint16_t>(random.Below(2) ? 0 : 106 + random.Below(900))
                         : random.Between(1, 105);
            r.X = random.Between(900, 3100);
            r.Y = random.Between(900, 3100);
            if (s % 7 == 0) {  // some in orbit, some of them together
                // Multiples of 21 choose among the first 20 planets only. Among 500 ships there
                // are 23 of them, so at least two must share a planet.
                const PlanetLocation& planet = where[1 + random.Below(s % 3 ? 500 : 20)];
                r.X = planet.X;
                r.Y = planet.Y;
            }
            f.Record(ShipRecordLayout, r);
        }
    }
    {
        Out f(dir + "/pdata.hst");
        f.Word(static_cast<uint16_t>(random.Next()));
        for (uint16_t p = 1; p <= MaxPlanets; ++p) {
            PlanetRecord r = RandomRecord<30, PlanetRecord>(PlanetRecordLayout, random);
            // About one planet in ten gets number 0 in place of its own.
            r.Number = random.Below(10) == 0 ? 0 : p;
            r.Owner = random.Below(12);
            f.Record(PlanetRecordLayout, r);
        }
    }
    {
        Out f(dir + "/bdata.hst");
        f.Word(static_cast<uint16_t>(random.Next()));
        for (uint16_t b = 1; b <= MaxStarbases; ++b) {
            StarbaseRecord r = RandomRecord<78, StarbaseRecord>(StarbaseRecordLayout, random);
            r.Owner = random.Below(5) < 3 ? 1 + random.Below(11) : 0;
            // The other bases keep whatever slot the random bytes gave, which may be far out of
            // range.
            if (b % 3 == 0) r.Build.HullSlot = random.Between(1, 20);
            f.Record(StarbaseRecordLayout, r);
        }
        f.Word(static_cast<uint16_t>(random.Next()));
    }
    {
        Out f(dir + "/mines.hst");
        for (uint16_t m = 1; m <= MaxMinefields; ++m) {
            MinefieldRecord r = RandomRecord<5, MinefieldRecord>(MinefieldRecordLayout, random);
            r.X = random.Between(900, 3100);
            r.Y = random.Between(900, 3100);
            // About two fields in five have no units, yet they still get an owner below.
            r.Units = random.Below(5) < 3 ? 1 + random.Below(40000) : 0;
            r.Owner = 1 + random.Below(11);
            f.Record(MinefieldRecordLayout, r);
        }
    }
    {
        // Passwords through the kit: its own, the default, none, and players out.
        GameHeader header = RandomRecord<16, GameHeader>(GameHeaderLayout, random);
        // The temporary closes the file at the end of this statement, so LoadGameHeader can read
        // it whole. The random header goes to disk first because the kit's setters work on a
        // loaded one.
        Out(dir + "/gen.hst").Record(GameHeaderLayout, header);
        KitStartup();
        GameDirectory = dir.c_str();
        if (LoadGameHeader() != 1) return 0;
        for (uint16_t p = 1; p <= MaxPlayers; ++p) {
            SetPlayerActive(p, p % 4 == 0 ? 0 : p);
            // Players 3, 6 and 9 get an empty password, 1, 4, 7 and 10 the default, and the rest a
            // text of their own. That text is split in two because the c would otherwise be read
            // as a further hex digit of \x82.
            SetPlayerPassword(p, p % 3 == 0   ? ""
                                 : p % 3 == 1 ? "NOPASSWORD"
                                              : "s\x82"
                                                "cret");
        }
        // Player 10 is set again after the loop, replacing the default password with an empty one.
        SetPlayerActive(10, 1);
        SetPlayerPassword(10, "");
        // Copied while the kit is still running, since the file is written after the shutdown.
        header = *GetGameHeader();
        KitShutdown();
        Out(dir + "/gen.hst").Record(GameHeaderLayout, header);
    }
    {
        // auxdata.hst of version 3.11 (cloak bits stored) and the sample's turn.
        std::vector<unsigned char> aux(AuxDataFileSize, 0);
        // Random bytes fill the whole file first, and the fixed fields are then laid over them.
        // Filling later would wipe them out.
        for (unsigned char& b : aux) b = static_cast<unsigned char>(random.Next());
        auto put16 = [&](size_t at, uint32_t v) {
            aux[at] = static_cast<unsigned char>(v);
            aux[at + 1] = static_cast<unsigned char>(v >> 8);
        };
        aux[0] = 3;
        aux[1] = 11;
        // Ten characters of date and eight of time without an ending zero fill bytes 2 to 19, so
        // the turn follows at 20.
        memcpy(&aux[2], "12-18-202612:00:00", 18);
        put16(20, game.Turn);
        // The two remote control blocks lie 1002 bytes apart, which is 501 words, one for each
        // ship number from 0 to 500. Queue entries take 26 bytes, so entry 40 starts at 1879 +
        // 1040 = 2919.
        constexpr size_t kQueueAt = 1879, kRemoteAt = 14931, kRemoteOwnerAt = 15933;
        // A queue of 40 entries, then an unused one, then entries kept behind it.
        put16(kQueueAt + 26 * 40, 0);
        for (uint16_t s = 0; s <= MaxShips; ++s) {
            // Ship 0 and 500 too: the blocks run from 0.
            if (random.Below(10) != 0 && s != 0 && s != MaxShips) {
                put16(kRemoteAt + 2 * s, 0);
                put16(kRemoteOwnerAt + 2 * s, 0);
            } else {
                // Half of these entries get 0x8000 and the others 0 to 12, so both words can also
                // come out as 0 here.
                put16(kRemoteAt + 2 * s, random.Below(2) ? 0x8000 : random.Below(13));
                put16(kRemoteOwnerAt + 2 * s, random.Below(13));
            }
        }
        Out(dir + "/auxdata.hst").Raw(aux.data(), aux.size());
    }
    return 1;
}

// ---- Queries ---------------------------------------------------------------

void PrintList(std::ostream& out, const uint16_t* list) {
    // The list ends at its first 0. An empty list prints nothing, which leaves an empty answer
    // line.
    const char* gap = "";
    for (; *list; ++list) {
        out << gap << *list;
        gap = " ";
    }
}

// Keeps the low 16 bits, so 65535 becomes -1.
int16_t Int16(long v) { return static_cast<int16_t>(v); }

// One query and its answer:
//   wrap X Y | dx D | dy D | inside X Y                    map geometry
//   dist2 X1 Y1 X2 Y2 | dist X1 Y1 X2 Y2 | within X1 Y1 X2 Y2 R
//   planets_within X Y R | ships_within X Y R | ships_at X Y | planet_at X Y
//   minefields_covering X Y E | minefields_overlapping M | gravity X Y
//   planet_at_ship S | ships_at_planet P | functions S | cloaked S | race P
void Answer(const std::string& line, std::ostream& out) {
    std::istringstream in(line);
    std::string what;
    in >> what;
    // Arguments missing from the line stay 0, so a short query is answered as if zeros had been
    // given.
    long a = 0, b = 0, c = 0, d = 0, e = 0;
    if (what == "wrap") {
        in >> a >> b;
        out << WrapX(Int16(a)) << " " << WrapY(Int16(b));
    } else if (what == "dx") {
        in >> a;
        out << WrapDx(Int16(a));
    } else if (what == "dy") {
        in >> a;
        out << WrapDy(Int16(a));
    } else if (what == "inside") {
        in >> a >> b;
        out << IsInsideMap(Int16(a), Int16(b));
    } else if (what == "dist2") {
        in >> a >> b >> c >> d;
        out << MapDistanceSquared(Int16(a), Int16(b), Int16(c), Int16(d));
    } else if (what == "dist") {
        in >> a >> b >> c >> d;
        char text[40];
        // Seventeen significant digits are enough to read back exactly the same double.
        snprintf(text, sizeof text, "%.17g", MapDistance(Int16(a), Int16(b), Int16(c), Int16(d)));
        out << text;
    } else if (what == "within") {
        in >> a >> b >> c >> d >> e;
        out << IsWithinMapDistance(Int16(a), Int16(b), Int16(c), Int16(d),
                                   static_cast<uint16_t>(e));
    } else if (what == "planets_within") {
        in >> a >> b >> c;
        PrintList(out, PlanetsWithin(Int16(a), Int16(b), static_cast<uint16_t>(c)));
    } else if (what == "ships_within") {
        // This radius may have a fraction, unlike the whole number that planets_within takes.
        double r = 0;
        in >> a >> b >> r;
        PrintList(out, ShipsWithin(Int16(a), Int16(b), r));
    } else if (what == "ships_at") {
        in >> a >> b;
        PrintList(out, ShipsAt(Int16(a), Int16(b)));
    } else if (what == "planet_at") {
        in >> a >> b;
        // With radius 0 the list holds planets at the point itself. If there are none, its first
        // entry is the ending 0, which becomes the answer.
        out << PlanetsWithin(Int16(a), Int16(b), 0)[0];
    } else if (what == "minefields_covering") {
        in >> a >> b >> c;
        PrintList(out, MinefieldsCovering(Int16(a), Int16(b), static_cast<uint16_t>(c)));
    } else if (what == "minefields_overlapping") {
        in >> a;
        PrintList(out, MinefieldsOverlapping(static_cast<uint16_t>(a)));
    } else if (what == "gravity") {
        in >> a >> b;
        out << PlanetInGravityWell(Int16(a), Int16(b));
    } else if (what == "planet_at_ship") {
        in >> a;
        out << PlanetAtShip(static_cast<uint16_t>(a));
    } else if (what == "ships_at_planet") {
        in >> a;
        PrintList(out, ShipsAtPlanet(static_cast<uint16_t>(a)));
    } else if (what == "functions") {
        in >> a;
        const char* gap = "";
        for (uint16_t f = 0; f < HullFunctionCount; ++f) {
            if (!ShipHasHullFunction(static_cast<uint16_t>(a), f)) continue;
            out << gap << f;
            gap = " ";
        }
    } else if (what == "cloaked") {
        in >> a;
        out << IsShipCloaked(static_cast<uint16_t>(a));
    } else if (what == "race") {
        in >> a;
        out << GetPlayerRace(static_cast<uint16_t>(a));
    } else {
        // An unknown word or a blank line still gets an answer, so answers and queries stay paired
        // line by line.
        out << "?";
    }
}

int Query(const char* dir, const char* root) {
    SuppressKitBanner();
    // Messages go to standard error so that standard output carries nothing but answers.
    SetMessageConsole(KitStderr());
    KitStartup();
    // Both directories must be set before the loads below, which read the game from them.
    GameDirectory = dir;
    RootDirectory = root;
    if (!LoadGlobalData() || !LoadGameData()) return 1;
    std::string line;
    // Standard input is tied to standard output by default, so earlier answers are flushed before
    // the next line is awaited. A caller can therefore send one query, read its answer and go on.
    while (std::getline(std::cin, line)) {
        Answer(line, std::cout);
        std::cout << "\n";
    }
    // Flushing before the return lets a failed write show in the stream's state, which decides the
    // exit code.
    std::cout.flush();
    KitShutdown();
    return std::cout ? 0 : 1;
}

int Lock(const char* dir) {
    SuppressKitBanner();
    SetMessageConsole(KitStderr());
    KitStartup();
    GameDirectory = dir;
    if (LockGameDirectory(0) != 1) return 1;
    std::cout << "locked" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {}
    UnlockGameDirectory();
    KitShutdown();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], "write") == 0) {
        std::string dir = argv[2];
        std::string kind = argv[3];
        if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
            fprintf(stderr, "helper: cannot create %s: %s\n", dir.c_str(), strerror(errno));
            return 1;
        }
        SuppressKitBanner();
        int ok = 0;
        if (kind == "sample") ok = WriteSampleGame(dir, MakeSampleGame());
        if (kind == "other") ok = WriteSampleGame(dir, MakeSampleGame(120, 77));
        if (kind == "small") ok = WriteSampleGame(dir, MakeSmallGame());
        if (kind == "varied") ok = WriteVaried(dir, false);
        if (kind == "wrap") ok = WriteVaried(dir, true);
        if (!ok)
            fprintf(stderr, "helper: cannot write the %s game into %s\n", kind.c_str(),
                    dir.c_str());
        return ok ? 0 : 1;
    }
    if ((argc == 3 || argc == 4) && strcmp(argv[1], "query") == 0)
        return Query(argv[2], argc == 4 ? argv[3] : ".");
    if (argc == 3 && strcmp(argv[1], "lock") == 0) return Lock(argv[2]);
    fprintf(stderr,
            "usage: hostkit_pytest_helper write DIR sample|varied|wrap|small|other\n"
            "       hostkit_pytest_helper query DIR [ROOT]\n"
            "       hostkit_pytest_helper lock DIR\n");
    return 2;
}
