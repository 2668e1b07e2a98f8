// hostkit._hostkit: loading a game, the Game and the kit's operations on it.
// The package's __init__.py gives it the name `hostkit`.
#include <pybind11/pybind11.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "kit/core/version.h"
#include "kit/ext/enum.h"
#include "kit/ext/mapgeom.h"
#include "kit/ext/tally.h"
#include "python/binding.h"

namespace hkpy {
namespace {

// Live as long as the interpreter; never released, so nothing runs after it
// has gone.
PyObject* GameErrorType = nullptr;
// `type` is null until MakeEnum fills it, so EnumMember works only after BindEnums has run. It is
// a plain pointer because a static py::object would release its reference after the interpreter
// has gone.
struct EnumClass {
    const char* name;
    PyObject* type;
};
// The position is the `which` that BindEnums passes to MakeEnum: 0 is CargoType, 3 is ConfigType.
// Reordering one without the other would give a class the wrong members.
EnumClass Enums[] = {{"CargoType", nullptr},
                     {"HullFunction", nullptr},
                     {"TallyVerdict", nullptr},
                     {"ConfigType", nullptr}};

// One name and value pair of an enum, as MakeEnum passes it on to Python.
struct Member {
    const char* name;
    long value;
};

// Builds a real Python IntEnum rather than a pybind11 enum, so members compare and index as plain
// integers. The class goes into the module under its name and into Enums for EnumMember.
void MakeEnum(py::module_& m, size_t which, const std::vector<Member>& members, const char* doc) {
    py::list pairs;
    for (const Member& member : members) pairs.append(py::make_tuple(member.name, member.value));
    // Calls IntEnum in its functional form, with the name and a list of (name, value) pairs. The
    // module must be named because enum cannot work it out from a call made in C++, and pickling
    // finds the class through it.
    py::object type = py::module_::import("enum").attr("IntEnum")(Enums[which].name, pairs,
                                                                  py::arg("module") = "hostkit");
    type.attr("__doc__") = doc;
    m.attr(Enums[which].name) = type;
    // The local `type` drops its reference on return; the extra one taken here belongs to Enums
    // and keeps the pointer valid.
    Enums[which].type = type.inc_ref().ptr();
}

// Turns a failure of the kit into a pending Python GameError. The error lines become the text of
// the exception, joined by line breaks, while `messages` gets all of the failure's message lines
// as a list.
void RaiseGameError(const KitFailure& failure) {
    std::string text;
    // The break is put before every line but the first, so "a" and "b" give two lines with no
    // empty one at the end.
    for (const std::string& error : failure.errors) text += (text.empty() ? "" : "\n") + error;
    // Without an error line the text would be empty, so the status is named instead.
    py::str message =
        text.empty()
            ? py::str("the kit ended the run with status " + std::to_string(failure.status))
            : SystemText(text);
    py::list messages;
    for (const std::string& line : failure.messages) messages.append(SystemText(line));
    // The instance is made here, rather than left to PyErr_SetString, so that it can carry its own
    // status and messages; these hide the defaults set on the class.
    py::object error = py::reinterpret_borrow<py::object>(GameErrorType)(message);
    error.attr("status") = failure.status;
    error.attr("messages") = messages;
    // Python takes its own references to the type and the instance, so the local `error` may go
    // out of scope.
    PyErr_SetObject(GameErrorType, error.ptr());
}

// os.fsencode takes str, bytes and path-like objects and gives the bytes the system uses, the
// reverse of what SystemText does for paths going back to Python. Other types raise TypeError
// there.
std::string PathText(const py::object& path, const char* what) {
    py::bytes encoded = py::module_::import("os").attr("fsencode")(path);
    std::string text = encoded;
    // A C string ends at its first zero byte, so such a path would name a different, shorter file.
    if (text.find('\0') != std::string::npos)
        throw py::value_error(std::string(what) + " holds a zero byte");
    return text;
}

// The C++ side of Python's Game. It holds a reference and no data of its own, so the tables, views
// and records made from it share one copied game and can outlive the Game object.
struct GameView {
    GameRef game;
};

// Checks the wide value before narrowing it: cast first, 65537 would become player 1. The result
// can index playerRace directly.
uint16_t Player(long long player) {
    if (player < 1 || player > MaxPlayers)
        throw py::index_error("player " + std::to_string(player) +
                              " out of range: the players are 1 to " + std::to_string(MaxPlayers));
    return static_cast<uint16_t>(player);
}

// Runs a kit query on the game and answers with what it computed.
template <class T, class F>
T Ask(const GameView& v, F&& query) {
    // T needs a default value, because the answer is assigned inside the callback and returned
    // after it. A query that gets a list from the kit copies it with ListOf before it ends, so no
    // pointer into the kit's data leaves WithGameInKit.
    T answer{};
    WithGameInKit(*v.game, [&] { answer = query(); });
    return answer;
}

// Exposes the geometry read-only; WrapEnabled is an int in the kit and is turned into a Python
// bool.
void BindMap(py::module_& m) {
    py::class_<MapGeometry>(m, "MapGeometry",
                            "The map as the coordinate operations see it, from AllowWraparoundMap "
                            "and WraparoundRectangle.")
        .def_property_readonly(
            "wrap_enabled", [](const MapGeometry& g) { return g.WrapEnabled != 0; },
            "True when the map wraps around; the other members count only then.")
        .def_readonly("min_x", &MapGeometry::MinX, "The rectangle's smaller x.")
        .def_readonly("min_y", &MapGeometry::MinY, "The rectangle's smaller y.")
        .def_readonly("max_x", &MapGeometry::MaxX,
                      "The rectangle's larger x (the same column as min_x).")
        .def_readonly("max_y", &MapGeometry::MaxY, "The rectangle's larger y.")
        .def_readonly("width", &MapGeometry::Width, "max_x - min_x.")
        .def_readonly("height", &MapGeometry::Height, "max_y - min_y.")
        .def_readonly("half_width", &MapGeometry::HalfWidth, "width // 2.")
        .def_readonly("half_height", &MapGeometry::HalfHeight, "height // 2.")
        .def("__repr__", [](const MapGeometry& g) {
            // The rectangle means nothing without wrapping, so it is left out then. With it, the
            // text reads like "<MapGeometry: wrapping 1000..3000 x 1000..3000>".
            if (!g.WrapEnabled) return std::string("<MapGeometry: no wrapping>");
            return "<MapGeometry: wrapping " + std::to_string(g.MinX) + ".." +
                   std::to_string(g.MaxX) + " x " + std::to_string(g.MinY) + ".." +
                   std::to_string(g.MaxY) + ">";
        });
}

// The properties hand out light views on the game; the map methods check their arguments, run the
// kit's operation through Ask and turn the numbers it gives into records. No constructor is bound,
// so Python code cannot make an empty Game.
void BindGameClass(py::module_& m) {
    py::class_<GameView> c(
        m, "Game",
        "A loaded game: every record of its files, copied out of the kit at load, and the\n"
        "kit's operations on them. Games are independent of each other and of the files,\n"
        "which may change or go away after loading. Make one with hostkit.load().");
    c.def_property_readonly(
        "game_dir", [](const GameView& v) { return SystemText(v.game->gameDir); },
        "The game directory it was loaded from.");
    c.def_property_readonly(
        "root_dir", [](const GameView& v) { return SystemText(v.game->rootDir); },
        "The root directory of the shared specification files.");
    c.def_property_readonly(
        "messages",
        [](const GameView& v) {
            // A new list for each access, so a caller who changes it does not change the game.
            py::list lines;
            for (const std::string& line : v.game->messages) lines.append(SystemText(line));
            return lines;
        },
        "The kit's messages while loading (warnings among them), one line each.");
    // The table is just a handle: nothing is copied here, and it keeps the game alive. The kind is
    // a template argument, so each family is a C++ type of its own and can have its own Python
    // class.
    c.def_property_readonly(
        "ships", [](const GameView& v) { return Table<KIND_SHIP>{v.game}; },
        "The ships in use (Ships), by number.");
    c.def_property_readonly(
        "ships_leading_word", [](const GameView& v) { return v.game->shipsLeadingWord; },
        "The word in front of the records of ship.hst.");
    c.def_property_readonly(
        "planets", [](const GameView& v) { return Table<KIND_PLANET>{v.game}; },
        "The planets present (Planets), by number.");
    c.def_property_readonly(
        "planets_leading_word", [](const GameView& v) { return v.game->planetsLeadingWord; },
        "The word in front of the records of pdata.hst.");
    c.def_property_readonly(
        "starbases", [](const GameView& v) { return Table<KIND_STARBASE>{v.game}; },
        "The starbases present (Starbases), by planet number.");
    c.def_property_readonly(
        "starbases_leading_word", [](const GameView& v) { return v.game->starbasesLeadingWord; },
        "The word in front of the records of bdata.hst.");
    c.def_property_readonly(
        "starbases_trailing_word", [](const GameView& v) { return v.game->starbasesTrailingWord; },
        "The word behind the records of bdata.hst.");
    c.def_property_readonly(
        "minefields", [](const GameView& v) { return Table<KIND_MINEFIELD>{v.game}; },
        "The minefields present (Minefields), by number.");
    c.def_property_readonly(
        "wormholes", [](const GameView& v) { return Table<KIND_WORMHOLE>{v.game}; },
        "The wormholes (Wormholes), from 0; none unless AllowWormholes is on.");
    c.def_property_readonly(
        "races", [](const GameView& v) { return Table<KIND_RACE>{v.game}; }, "The races 1 to 11.");
    c.def_property_readonly(
        "hulls", [](const GameView& v) { return Table<KIND_HULL>{v.game}; }, "The hulls 1 to 105.");
    c.def_property_readonly(
        "engines", [](const GameView& v) { return Table<KIND_ENGINE>{v.game}; },
        "The engines 1 to 9.");
    c.def_property_readonly(
        "beams", [](const GameView& v) { return Table<KIND_BEAM>{v.game}; }, "The beams 1 to 10.");
    c.def_property_readonly(
        "torpedoes", [](const GameView& v) { return Table<KIND_TORPEDO>{v.game}; },
        "The torpedo systems 1 to 10.");
    c.def_property_readonly(
        "planet_coordinates", [](const GameView& v) { return Table<KIND_COORDINATES>{v.game}; },
        "xyplan.dat: the position of every planet 1 to 500, present or not.");
    c.def_property_readonly(
        "planet_names", [](const GameView& v) { return Table<KIND_PLANET_NAME>{v.game}; },
        "planet.nm: the name (str) of every planet 1 to 500, present or not.");
    c.def_property_readonly(
        "hull_functions", [](const GameView& v) { return Table<KIND_HULL_FUNCTIONS>{v.game}; },
        "The hull functions (HullFunctions) of hulls 1 to 105.");
    c.def_property_readonly(
        "game_header", [](const GameView& v) { return GameHeaderView{v.game}; },
        "gen.hst (GameHeader).");
    c.def_property_readonly(
        "turn_header",
        [](const GameView& v) -> py::object {
            // The return type is spelled out because the two branches return different types, None
            // and a cast view. A TurnHeaderView is made only when there is a header behind it.
            if (!v.game->turn) return py::none();
            return py::cast(TurnHeaderView{v.game});
        },
        "nextturn.hst (TurnHeader), or None when the game has none.");
    c.def_property_readonly(
        "aux_data",
        [](const GameView& v) -> py::object {
            // Handled as the turn header is: a missing file shows as None, not as an error.
            if (!v.game->aux) return py::none();
            return py::cast(AuxDataView{v.game});
        },
        "auxdata.hst (AuxData), or None when it was not read (no file, or no turn header).");
    c.def_property_readonly(
        "config", [](const GameView& v) { return ConfigView{v.game}; },
        "The host configuration (Config).");
    // The lambda returns by value, so Python gets its own copy of the geometry, which does not
    // depend on the game staying alive.
    c.def_property_readonly(
        "map", [](const GameView& v) { return v.game->map; }, "The map geometry (MapGeometry).");

    c.def(
        "scores",
        [](const GameView& v, bool alt) {
            // Nothing is counted here; the view remembers which of the two scores is wanted.
            return ScoresView{v.game, alt};
        },
        py::arg("alt") = false,
        "navrank's score table (Scores): each race's ships by hull tech level and its score,\n"
        "the sum of the tech levels, or with alt=True of their squares (navrank -a).");
    c.def(
        "race_of",
        [](const GameView& v, long long player) { return v.game->playerRace[Player(player)]; },
        py::arg("player"), "The race the player plays (PlayerRace of the configuration).");

    // The methods below follow this pattern. The argument is taken as long long and narrowed by
    // Coordinate, so 40000 raises a ValueError that names "x" instead of pybind11's TypeError
    // about the signature. This happens before Ask, so a bad argument never reaches the kit.
    c.def(
        "wrap_x",
        [](const GameView& v, long long x) {
            int16_t cx = Coordinate(x, "x");
            return Ask<int16_t>(v, [&] { return WrapX(cx); });
        },
        py::arg("x"), "x brought into the wrapping map; unchanged without wrapping.");
    c.def(
        "wrap_y",
        [](const GameView& v, long long y) {
            int16_t cy = Coordinate(y, "y");
            return Ask<int16_t>(v, [&] { return WrapY(cy); });
        },
        py::arg("y"), "y brought into the wrapping map; unchanged without wrapping.");
    c.def(
        "wrap",
        [](const GameView& v, long long x, long long y) {
            int16_t cx = Coordinate(x, "x");
            int16_t cy = Coordinate(y, "y");
            // Both coordinates are wrapped in one query, so WithGameInKit runs once rather than
            // once for x and again for y.
            std::pair<int16_t, int16_t> p = Ask<std::pair<int16_t, int16_t>>(
                v, [&] { return std::make_pair(WrapX(cx), WrapY(cy)); });
            return py::make_tuple(p.first, p.second);
        },
        py::arg("x"), py::arg("y"), "The position (x, y) brought into the wrapping map.");
    c.def(
        "wrap_dx",
        [](const GameView& v, long long dx) {
            // A difference has the same 16-bit range as a coordinate, so one taken between -20000
            // and 20000, which is 40000, is refused although both ends would pass.
            int16_t d = Coordinate(dx, "dx");
            return Ask<int16_t>(v, [&] { return WrapDx(d); });
        },
        py::arg("dx"), "A difference of x coordinates the short way round.");
    c.def(
        "wrap_dy",
        [](const GameView& v, long long dy) {
            int16_t d = Coordinate(dy, "dy");
            return Ask<int16_t>(v, [&] { return WrapDy(d); });
        },
        py::arg("dy"), "A difference of y coordinates the short way round.");
    c.def(
        "is_inside_map",
        [](const GameView& v, long long x, long long y) {
            int16_t cx = Coordinate(x, "x");
            int16_t cy = Coordinate(y, "y");
            // The kit answers with an int; the comparison makes it a Python bool.
            return Ask<int>(v, [&] { return IsInsideMap(cx, cy); }) != 0;
        },
        py::arg("x"), py::arg("y"),
        "True without wrapping, or when the point lies in the rectangle.");
    c.def(
        "distance_squared",
        [](const GameView& v, long long x1, long long y1, long long x2, long long y2) {
            int16_t a = Coordinate(x1, "x1"), b = Coordinate(y1, "y1");
            // `cc` is the second x; `c` is already the class object in the enclosing function.
            int16_t cc = Coordinate(x2, "x2"), d = Coordinate(y2, "y2");
            return Ask<int32_t>(v, [&] { return MapDistanceSquared(a, b, cc, d); });
        },
        py::arg("x1"), py::arg("y1"), py::arg("x2"), py::arg("y2"),
        "dx * dx + dy * dy, the differences taken the short way round.");
    c.def(
        "distance",
        [](const GameView& v, long long x1, long long y1, long long x2, long long y2) {
            int16_t a = Coordinate(x1, "x1"), b = Coordinate(y1, "y1");
            int16_t cc = Coordinate(x2, "x2"), d = Coordinate(y2, "y2");
            // Answers in double, where distance_squared stays in whole numbers.
            return Ask<double>(v, [&] { return MapDistance(a, b, cc, d); });
        },
        py::arg("x1"), py::arg("y1"), py::arg("x2"), py::arg("y2"),
        "The distance between two points the short way round.");
    c.def(
        "is_within_distance",
        [](const GameView& v, long long x1, long long y1, long long x2, long long y2, long long r) {
            int16_t a = Coordinate(x1, "x1"), b = Coordinate(y1, "y1");
            int16_t cc = Coordinate(x2, "x2"), d = Coordinate(y2, "y2");
            // Tested before the cast to 16 bits, which would turn 65536 into 0 and -1 into 65535,
            // the widest reach there is.
            if (r < 0 || r > UINT16_MAX) throw py::value_error("r out of range: 0 to 65535");
            auto reach = static_cast<uint16_t>(r);
            return Ask<int>(v, [&] { return IsWithinMapDistance(a, b, cc, d, reach); }) != 0;
        },
        py::arg("x1"), py::arg("y1"), py::arg("x2"), py::arg("y2"), py::arg("r"),
        "True when the two points are at most r apart, the short way round.");

    c.def(
        "planet_at",
        [](const GameView& v, long long x, long long y) {
            int16_t cx = Coordinate(x, "x");
            int16_t cy = Coordinate(y, "y");
            // A kit list ends in 0, so its first entry is either the lowest planet or, when
            // nothing is there, the 0 that OptionalPlanet turns into None. With radius 0 just the
            // point itself matches.
            uint16_t planet = Ask<uint16_t>(v, [&] { return PlanetsWithin(cx, cy, 0)[0]; });
            return OptionalPlanet(v.game, planet);
        },
        py::arg("x"), py::arg("y"),
        "The lowest-numbered present planet at that point of the map, or None.");
    c.def(
        "planet_in_gravity_well",
        [](const GameView& v, long long x, long long y) {
            int16_t cx = Coordinate(x, "x");
            int16_t cy = Coordinate(y, "y");
            // Planet 0 stands for none here too and becomes None.
            uint16_t planet = Ask<uint16_t>(v, [&] { return PlanetInGravityWell(cx, cy); });
            return OptionalPlanet(v.game, planet);
        },
        py::arg("x"), py::arg("y"),
        "The planet whose gravity well (GravityWellRange, RoundGravityWells) holds the point: "
        "the highest-numbered one, or None.");
    c.def(
        "planets_within",
        [](const GameView& v, long long x, long long y, long long r) {
            int16_t cx = Coordinate(x, "x");
            int16_t cy = Coordinate(y, "y");
            if (r < 0 || r > UINT16_MAX) throw py::value_error("r out of range: 0 to 65535");
            auto reach = static_cast<uint16_t>(r);
            // The numbers are copied while the game is in the kit; the records are made
            // afterwards, since they need just the game and a number. No planet in reach gives an
            // empty list.
            auto ids =
                Ask<std::vector<uint16_t>>(v, [&] { return ListOf(PlanetsWithin(cx, cy, reach)); });
            return MakeRecords<KIND_PLANET>(v.game, ids);
        },
        py::arg("x"), py::arg("y"), py::arg("r"),
        "The present planets within distance r (0 to 65535), in number order.");
    c.def(
        "ships_at",
        [](const GameView& v, long long x, long long y) {
            int16_t cx = Coordinate(x, "x");
            int16_t cy = Coordinate(y, "y");
            // As with planets, the copy is made inside the query and the Python objects outside
            // it.
            auto ids = Ask<std::vector<uint16_t>>(v, [&] { return ListOf(ShipsAt(cx, cy)); });
            return MakeRecords<KIND_SHIP>(v.game, ids);
        },
        py::arg("x"), py::arg("y"), "The ships exactly at (x, y), in number order.");
    // r is passed on as a double, so a fraction reaches the kit, which does the rounding.
    // planets_within takes whole numbers, and pybind11 refuses a float there.
    c.def(
        "ships_within",
        [](const GameView& v, long long x, long long y, double r) {
            int16_t cx = Coordinate(x, "x");
            int16_t cy = Coordinate(y, "y");
            auto ids =
                Ask<std::vector<uint16_t>>(v, [&] { return ListOf(ShipsWithin(cx, cy, r)); });
            return MakeRecords<KIND_SHIP>(v.game, ids);
        },
        py::arg("x"), py::arg("y"), py::arg("r"),
        "The ships within distance r, rounded to the nearest whole number, in number order.");
    c.def(
        "minefields_covering",
        [](const GameView& v, long long x, long long y, long long extra) {
            int16_t cx = Coordinate(x, "x");
            int16_t cy = Coordinate(y, "y");
            // The same bounds as for a radius, for the same reason: the cast would wrap a larger
            // or negative value.
            if (extra < 0 || extra > UINT16_MAX)
                throw py::value_error("extra out of range: 0 to 65535");
            auto more = static_cast<uint16_t>(extra);
            auto ids = Ask<std::vector<uint16_t>>(
                v, [&] { return ListOf(MinefieldsCovering(cx, cy, more)); });
            return MakeRecords<KIND_MINEFIELD>(v.game, ids);
        },
        py::arg("x"), py::arg("y"), py::arg("extra") = 0,
        "The minefields whose radius (fraction dropped) plus extra reaches the point.");
    c.def(
        "minefields_at",
        [](const GameView& v, long long x, long long y) {
            int16_t cx = Coordinate(x, "x");
            int16_t cy = Coordinate(y, "y");
            auto ids = Ask<std::vector<uint16_t>>(v, [&] { return ListOf(MinefieldsAt(cx, cy)); });
            return MakeRecords<KIND_MINEFIELD>(v.game, ids);
        },
        py::arg("x"), py::arg("y"), "The minefields that cover the point.");
    c.def(
        "minefields_overlapping",
        [](const GameView& v, long long minefield) {
            // Two different errors: a number outside the range is an IndexError, a number in range
            // with no minefield a KeyError. The range must come first because the number indexes
            // the game's array next.
            if (minefield < 1 || minefield > MaxMinefields)
                throw py::index_error("minefield " + std::to_string(minefield) +
                                      " out of range: the numbers are 1 to 500");
            auto slot = static_cast<uint16_t>(minefield);
            // Asked of the copied game, so an empty slot never gets as far as the kit's query.
            if (!v.game->minefields[slot])
                throw py::key_error("no minefield " + std::to_string(minefield));
            auto ids =
                Ask<std::vector<uint16_t>>(v, [&] { return ListOf(MinefieldsOverlapping(slot)); });
            return MakeRecords<KIND_MINEFIELD>(v.game, ids);
        },
        py::arg("minefield"),
        "The minefields reached from the minefield's centre by their radius plus its own, "
        "itself among them.");
    c.def("__repr__", [](const GameView& v) {
        const GameData& g = *v.game;
        int ships = 0, planets = 0;
        // Slots without a ship hold an empty optional and add 0, so this counts the ships in use
        // and not the slots.
        for (const auto& s : g.ships) ships += s.has_value();
        for (const auto& p : g.planets) planets += p.has_value();
        std::string turn = g.turn ? "turn " + std::to_string(g.turn->TurnNumber) : "no turn header";
        // py::repr adds the quotes and escapes of the path, giving for example "<Game '/games/a':
        // turn 12, 130 ships, 200 planets>".
        return "<Game " + py::repr(SystemText(g.gameDir)).cast<std::string>() + ": " + turn + ", " +
               std::to_string(ships) + " ships, " + std::to_string(planets) + " planets>";
    });
}

}  // namespace

// Calls the stored class with the value, as TallyVerdict(2) would in Python. A value without a
// member raises Python's ValueError. The name is compared as text, not by pointer, so any equal
// string finds the class.
py::object EnumMember(const char* enumName, long value) {
    for (const EnumClass& e : Enums)
        if (std::string(e.name) == enumName)
            return py::reinterpret_borrow<py::object>(e.type)(value);
    // Reached only when C++ code passes a name that is not in Enums; pybind11 shows it to Python
    // as a RuntimeError.
    throw std::logic_error("no such enum");
}

// The values come from the kit's own constants, so a renumbering there carries over. A new
// constant has to be added here by hand, and a value without a member makes EnumMember fail.
void BindEnums(py::module_& m) {
    MakeEnum(m, 0,
             {{"NEUTRONIUM", CARGO_NEUTRONIUM},
              {"TRITANIUM", CARGO_TRITANIUM},
              {"DURANIUM", CARGO_DURANIUM},
              {"MOLYBDENUM", CARGO_MOLYBDENUM},
              {"COLONISTS", CARGO_COLONISTS},
              {"SUPPLIES", CARGO_SUPPLIES},
              {"MONEY", CARGO_MONEY}},
             "Cargo kinds, the index of the cargo tuples (Ship.unload, Planet.cargo, ...).");
    MakeEnum(m, 1,
             {{"ALCHEMY", HF_ALCHEMY},
              {"REFINERY", HF_REFINERY},
              {"ADVANCED_REFINERY", HF_ADVANCED_REFINERY},
              {"HEATS_TO_50", HF_HEATS_TO_50},
              {"COOLS_TO_50", HF_COOLS_TO_50},
              {"HEATS_TO_100", HF_HEATS_TO_100},
              {"HYPERDRIVE", HF_HYPERDRIVE},
              {"GRAVITONIC", HF_GRAVITONIC},
              {"SCANS_ALL_WORMHOLES", HF_SCANS_ALL_WORMHOLES},
              {"GAMBLING", HF_GAMBLING},
              {"ANTI_CLOAK", HF_ANTI_CLOAK},
              {"IMPERIAL_ASSAULT", HF_IMPERIAL_ASSAULT},
              {"CHUNNELING", HF_CHUNNELING},
              {"RAMSCOOP", HF_RAMSCOOP},
              {"FULL_BIOSCAN", HF_FULL_BIOSCAN},
              {"ADVANCED_CLOAK", HF_ADVANCED_CLOAK},
              {"CLOAK", HF_CLOAK},
              {"BIOSCAN", HF_BIOSCAN},
              {"GLORY_DEVICE_LOW_DAMAGE", HF_GLORY_DEVICE_LOW_DAMAGE},
              {"GLORY_DEVICE_HIGH_DAMAGE", HF_GLORY_DEVICE_HIGH_DAMAGE}},
             "The special abilities of hulls, numbered as hullfunc.txt numbers them;\n"
             "hull_function_name() gives the name hullfunc.txt uses.");
    // COUNTED is 0, so in Python it is false and the three reasons for leaving a ship out are
    // true.
    MakeEnum(m, 2,
             {{"COUNTED", TALLY_COUNTED},
              {"BAD_OWNER", TALLY_BAD_OWNER},
              {"BAD_HULL", TALLY_BAD_HULL},
              {"BAD_TECH_LEVEL", TALLY_BAD_TECH_LEVEL}},
             "Why the score table counts a ship or leaves it out.");
    MakeEnum(m, 3,
             {{"UINT8", ConfigUInt8},
              {"UINT16", ConfigUInt16},
              {"INT16", ConfigInt16},
              {"INT32", ConfigInt32},
              {"BOOL", ConfigBool},
              {"LANGUAGE", ConfigLanguage},
              {"SCORING", ConfigScoring},
              {"STRING", ConfigString}},
             "The value types of configuration parameters.");
}

void BindGame(py::module_& m) {
    // MapGeometry goes first because pybind11 writes type names into a signature when a method is
    // registered; a class it does not know yet would show up in Game's help under its C++ name.
    BindMap(m);
    BindGameClass(m);
}

}  // namespace hkpy

// Runs at import. The exception type and its translator are set up first, then the enums, records
// and Game, and last the two free functions.
PYBIND11_MODULE(_hostkit, m) {
    using namespace hkpy;
    m.doc() =
        "The host kit for Python: every file of a hosted game as Python objects, and the\n"
        "kit's operations on them (distances on a wrapping map, planets and minefields at a\n"
        "position, hull functions, the score tally). Start with hostkit.load(game_dir).";
    m.attr("__version__") = HostKitVersion();

    // Gives a new reference, which the static pointer keeps.
    GameErrorType = PyErr_NewExceptionWithDoc(
        "hostkit.GameError",
        "The kit could not load a game. str() gives the kit's error messages; `status` is the\n"
        "status the kit would have ended a program with (255, or 1 when memory ran out);\n"
        "`messages` holds every line the kit wrote.",
        PyExc_Exception, nullptr);
    // On null the Python error is already set; this passes it on, and the import fails with it.
    if (!GameErrorType) throw py::error_already_set();
    // Defaults on the class, so `status` and `messages` can be read even from a GameError that
    // Python code raised itself.
    py::handle(GameErrorType).attr("status") = 255;
    py::handle(GameErrorType).attr("messages") = py::tuple();
    m.attr("GameError") = py::handle(GameErrorType);
    // pybind11 fixes the translator's signature.
    // NOLINTNEXTLINE(performance-unnecessary-value-param)
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            // A KitFailure becomes a GameError. Another exception is not caught by this lambda,
            // and pybind11 then tries its next translator, which is how index_error and
            // value_error keep their usual Python types.
            if (p) std::rethrow_exception(p);
        } catch (const KitFailure& failure) {
            RaiseGameError(failure);
        }
    });

    // The classes are the package's: their names and the signatures in their
    // docstrings read hostkit.Ship, not the extension module's name.
    py::object ownName = m.attr("__name__");
    m.attr("__name__") = "hostkit";
    // Enums come before the records and the Game, since EnumMember has no classes to use until
    // they exist.
    BindEnums(m);
    BindRecords(m);
    BindGame(m);
    // Put back once the classes are made, so the module keeps the name it was imported under.
    m.attr("__name__") = ownName;

    m.def(
        "load",
        [](const py::object& gameDir, const py::object& rootDir) {
            // A path with a zero byte is a ValueError from PathText; a game the kit refuses
            // arrives as KitFailure and leaves through the translator above as GameError.
            return GameView{LoadGame(PathText(gameDir, "game_dir"), PathText(rootDir, "root_dir"))};
        },
        py::arg("game_dir"), py::arg("root_dir") = ".",
        "Loads the game in game_dir (shared specification files from game_dir, else root_dir)\n"
        "as navrank does, and returns it as a Game. Raises GameError when the kit refuses it;\n"
        "writes nothing to standard output.");
    m.def(
        "hull_function_name",
        [](long long function) {
            // Valid numbers run from 0 to HullFunctionCount - 1. The check precedes the cast, or
            // -1 would be looked up as 65535. A HullFunction member is accepted as well, being an
            // integer.
            if (function < 0 || function >= HullFunctionCount)
                throw py::value_error("no hull function " + std::to_string(function));
            return HullFunctionName(static_cast<uint16_t>(function));
        },
        py::arg("function"), "The name hullfunc.txt gives a HullFunction (\"Alchemy\", ...).");
}
