// hostkit._hostkit: loading a game, the Game and the kit's operations on it.
// The package's __init__.py gives it the name `hostkit`.
#include <pybind11/pybind11.h>

#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "kit/config/pconfig.h"
#include "kit/core/version.h"
#include "kit/ext/enum.h"
#include "kit/ext/mapgeom.h"
#include "kit/ext/save.h"
#include "kit/ext/tally.h"
#include "python/binding.h"

namespace hkpy {
namespace {

// Live as long as the interpreter; never released, so nothing runs after it
// has gone.
PyObject* GameErrorType = nullptr;
struct EnumClass {
    const char* Name;
    PyObject* Type;
};
// The position is the `which` that BindEnums passes to MakeEnum: 0 is CargoType, 3 is ConfigType.
// Reordering one without the other would give a class the wrong members.
EnumClass Enums[] = {{"CargoType", nullptr},
                     {"HullFunction", nullptr},
                     {"TallyVerdict", nullptr},
                     {"ConfigType", nullptr}};

struct Member {
    const char* Name;
    long Value;
};

void MakeEnum(py::module_& m, size_t which, const std::vector<Member>& members, const char* doc) {
    py::list pairs;
    for (const Member& member : members) pairs.append(py::make_tuple(member.Name, member.Value));
    py::object type = py::module_::import("enum").attr("IntEnum")(Enums[which].Name, pairs,
                                                                  py::arg("module") = "hostkit");
    type.attr("__doc__") = doc;
    m.attr(Enums[which].Name) = type;
    Enums[which].Type = type.inc_ref().ptr();
}

void RaiseGameError(const KitFailure& failure) {
    std::string text;
    for (const std::string& error : failure.Errors) text += (text.empty() ? "" : "\n") + error;
    py::str message =
        text.empty()
            ? py::str("the kit ended the run with status " + std::to_string(failure.Status))
            : SystemText(text);
    py::list messages;
    for (const std::string& line : failure.Messages) messages.append(SystemText(line));
    py::object error = py::reinterpret_borrow<py::object>(GameErrorType)(message);
    error.attr("status") = failure.Status;
    error.attr("messages") = messages;
    error.attr("code") = failure.Code.empty() ? py::object(py::none()) : py::str(failure.Code);
    error.attr("file") =
        failure.File.empty() ? py::object(py::none()) : py::object(SystemText(failure.File));
    error.attr("line") = failure.Line ? py::object(py::int_(failure.Line)) : py::none();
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

// The paths as the script gave them (str, bytes or a path object), kept
// with the game so that game_dir and root_dir give them back.
struct GivenPaths {
    py::object GameDir, RootDir;
};

const GivenPaths& Given(const GameData& g) {
    return *static_cast<const GivenPaths*>(g.Given.get());
}

std::shared_ptr<const void> Keep(const py::object& gameDir, const py::object& rootDir) {
    return std::make_shared<const GivenPaths>(GivenPaths{gameDir, rootDir});
}

struct GameView {
    GameRef Game;
};

// The Game objects alive, by serial: weak, so that a game goes when the
// script lets it go.
PyObject* GamesAlive = nullptr;

// How _restore makes each class again.
std::map<std::string, Restorer>& Restorers() {
    static std::map<std::string, Restorer> restorers;
    return restorers;
}

uint16_t Player(const Int& player) {
    return static_cast<uint16_t>(InRange<py::index_error>(player, 1, MaxPlayers, "player"));
}

uint16_t Reach(const Int& r, const char* what) {
    return static_cast<uint16_t>(InRange<py::value_error>(r, 0, UINT16_MAX, what));
}

// Runs a kit query on the game and answers with what it computed.
template <class T, class F>
T Ask(const GameView& v, F&& query) {
    T answer{};
    WithGameInKit(*v.Game, [&] { answer = query(); });
    return answer;
}

void BindMap(py::module_& m) {
    py::class_<MapGeometry> c(
        m, "MapGeometry",
        "The map as the coordinate operations see it, from AllowWraparoundMap "
        "and WraparoundRectangle.",
        MadeByTheModule());
    c.def_property_readonly(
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
        .def("__repr__",
             [](const MapGeometry& g) {
                 if (!g.WrapEnabled) return std::string("<MapGeometry: no wrapping>");
                 return "<MapGeometry: wrapping " + std::to_string(g.MinX) + ".." +
                        std::to_string(g.MaxX) + " x " + std::to_string(g.MinY) + ".." +
                        std::to_string(g.MaxY) + ">";
             })
        .def("__reduce__", [](const MapGeometry& g) {
            return ReduceValue("MapGeometry",
                               py::make_tuple(g.WrapEnabled, g.MinX, g.MinY, g.MaxX, g.MaxY,
                                              g.Width, g.Height, g.HalfWidth, g.HalfHeight));
        });
    ValueSemantics(c, {});
    RegisterRestore("MapGeometry", [](const py::object&, const py::tuple& a) {
        MapGeometry g{};
        if (a.size() != 9) throw py::type_error("MapGeometry takes 9 values");
        g.WrapEnabled = a[0].cast<int>();
        g.MinX = a[1].cast<int16_t>();
        g.MinY = a[2].cast<int16_t>();
        g.MaxX = a[3].cast<int16_t>();
        g.MaxY = a[4].cast<int16_t>();
        g.Width = a[5].cast<int16_t>();
        g.Height = a[6].cast<int16_t>();
        g.HalfWidth = a[7].cast<int16_t>();
        g.HalfHeight = a[8].cast<int16_t>();
        return py::cast(g);
    });
}

// A configuration value as pconfig.src writes it: a text as given, a bool as
// Yes or No, an int in decimal, several values joined by commas.
std::string ConfigText(const py::handle& value, bool inner = false) {
    if (PyUnicode_Check(value.ptr())) return value.cast<std::string>();
    if (PyBool_Check(value.ptr())) return value.ptr() == Py_True ? "Yes" : "No";
    if (PyIndex_Check(value.ptr())) return py::str(value).cast<std::string>();
    if (!inner && (PyTuple_Check(value.ptr()) || PyList_Check(value.ptr()))) {
        std::string text;
        for (py::handle item : value) text += (text.empty() ? "" : ", ") + ConfigText(item, true);
        return text;
    }
    throw py::type_error("a configuration value is a str, bool, int or a tuple of them, not " +
                         std::string(Py_TYPE(value.ptr())->tp_name));
}

unsigned WaitOf(const py::object& wait) {
    if (wait.is_none()) return DefaultSaveOptions.WaitMilliseconds;
    py::detail::make_caster<Real> caster;
    if (PyUnicode_Check(wait.ptr()) || !caster.load(wait, true))
        throw py::type_error("wait is a number of seconds or None, not " +
                             std::string(Py_TYPE(wait.ptr())->tp_name));
    const double seconds = static_cast<Real&>(caster).Value;
    if (!(seconds >= 0)) throw py::value_error("wait must be 0 seconds or more");
    return seconds * 1000 >= 4e9 ? 4000000000u : static_cast<unsigned>(seconds * 1000);
}

void BindGameClass(py::module_& m) {
    py::class_<GameView> c(
        m, "Game",
        "A loaded game: every record of its files, copied out of the kit at load, and the\n"
        "kit's operations on them. Games are independent of each other and of the files,\n"
        "which may change or go away after loading. Make one with hostkit.load().",
        MadeByTheModule());
    c.def_property_readonly(
        "game_dir", [](const GameView& v) { return Given(*v.Game).GameDir; },
        "The game directory it was loaded from, as given to load() (str, bytes or a path).");
    c.def_property_readonly(
        "root_dir", [](const GameView& v) { return Given(*v.Game).RootDir; },
        "The root directory of the shared specification files, as given to load().");
    c.def_property_readonly(
        "messages",
        [](const GameView& v) {
            py::list lines;
            for (const std::string& line : v.Game->Messages) lines.append(SystemText(line));
            return lines;
        },
        "The kit's messages while loading (warnings among them), one line each.");
    c.def_property_readonly(
        "ships", [](const GameView& v) { return Table<KIND_SHIP>{v.Game}; },
        "The ships in use (Ships), by number.");
    c.def_property_readonly(
        "ships_leading_word", [](const GameView& v) { return v.Game->ShipsLeadingWord; },
        "The word in front of the records of ship.hst.");
    c.def_property_readonly(
        "planets", [](const GameView& v) { return Table<KIND_PLANET>{v.Game}; },
        "The planets present (Planets), by number.");
    c.def_property_readonly(
        "planets_leading_word", [](const GameView& v) { return v.Game->PlanetsLeadingWord; },
        "The word in front of the records of pdata.hst.");
    c.def_property_readonly(
        "starbases", [](const GameView& v) { return Table<KIND_STARBASE>{v.Game}; },
        "The starbases present (Starbases), by planet number.");
    c.def_property_readonly(
        "starbases_leading_word", [](const GameView& v) { return v.Game->StarbasesLeadingWord; },
        "The word in front of the records of bdata.hst.");
    c.def_property_readonly(
        "starbases_trailing_word", [](const GameView& v) { return v.Game->StarbasesTrailingWord; },
        "The word behind the records of bdata.hst.");
    c.def_property_readonly(
        "minefields", [](const GameView& v) { return Table<KIND_MINEFIELD>{v.Game}; },
        "The minefields present (Minefields), by number.");
    c.def_property_readonly(
        "wormholes", [](const GameView& v) { return Table<KIND_WORMHOLE>{v.Game}; },
        "The wormholes (Wormholes), from 0; none unless AllowWormholes is on.");
    c.def_property_readonly(
        "races", [](const GameView& v) { return Table<KIND_RACE>{v.Game}; }, "The races 1 to 11.");
    c.def_property_readonly(
        "hulls", [](const GameView& v) { return Table<KIND_HULL>{v.Game}; }, "The hulls 1 to 105.");
    c.def_property_readonly(
        "engines", [](const GameView& v) { return Table<KIND_ENGINE>{v.Game}; },
        "The engines 1 to 9.");
    c.def_property_readonly(
        "beams", [](const GameView& v) { return Table<KIND_BEAM>{v.Game}; }, "The beams 1 to 10.");
    c.def_property_readonly(
        "torpedoes", [](const GameView& v) { return Table<KIND_TORPEDO>{v.Game}; },
        "The torpedo systems 1 to 10.");
    c.def_property_readonly(
        "planet_coordinates", [](const GameView& v) { return Table<KIND_COORDINATES>{v.Game}; },
        "xyplan.dat: the position of every planet 1 to 500, present or not.");
    c.def_property_readonly(
        "planet_names", [](const GameView& v) { return Table<KIND_PLANET_NAME>{v.Game}; },
        "planet.nm: the name (str) of every planet 1 to 500, present or not.");
    c.def_property_readonly(
        "hull_functions", [](const GameView& v) { return Table<KIND_HULL_FUNCTIONS>{v.Game}; },
        "The hull functions (HullFunctions) of hulls 1 to 105.");
    c.def_property_readonly(
        "game_header", [](const GameView& v) { return GameHeaderView{v.Game}; },
        "gen.hst (GameHeader).");
    c.def_property_readonly(
        "turn_header",
        [](const GameView& v) -> py::object {
            if (!v.Game->Turn) return py::none();
            return py::cast(TurnHeaderView{v.Game});
        },
        "nextturn.hst (TurnHeader), or None when the game has none.");
    c.def_property_readonly(
        "aux_data",
        [](const GameView& v) -> py::object {
            if (!v.Game->Aux) return py::none();
            return py::cast(AuxDataView{v.Game});
        },
        "auxdata.hst (AuxData), or None when it was not read (no file, or no turn header).");
    c.def_property_readonly(
        "config", [](const GameView& v) { return ConfigView{v.Game}; },
        "The host configuration (Config).");
    c.def_property_readonly(
        "map", [](const GameView& v) { return v.Game->Map; }, "The map geometry (MapGeometry).");

    c.def_property_readonly(
        "edited",
        [](const GameView& v) { return !v.Game->Edited.empty() || v.Game->ConfigEdits != 0; },
        "True when a record or the configuration was changed since the load or the last "
        "save().");
    c.def(
        "set_config",
        [](const GameView& v, const py::object& name, const py::object& value) {
            if (!py::isinstance<py::str>(name)) throw py::type_error("parameter names are texts");
            std::string text = name.cast<std::string>();
            if (text.find('\0') != std::string::npos || FindConfigParameter(text.c_str()) < 0) {
                PyErr_SetObject(PyExc_KeyError, name.ptr());
                throw py::error_already_set();
            }
            std::string valueText = ConfigText(value);
            if (valueText.find('\0') != std::string::npos)
                throw py::value_error("the value holds a zero byte");
            try {
                SetConfigText(*v.Game, text, valueText);
            } catch (const KitFailure& failure) {
                if (failure.Code != "refused") throw;
                std::string why;
                for (const std::string& e : failure.Errors) why += (why.empty() ? "" : "\n") + e;
                throw py::value_error(why.empty() ? "the value is refused" : why);
            }
        },
        py::arg("name"), py::arg("value"),
        "Sets a parameter of pconfig.src: its line is replaced (or one added) by the next\n"
        "save(), every other byte of the file kept. The value is a str in the file's syntax,\n"
        "or a bool, int or tuple of them; the kit's reader checks it (ValueError with its\n"
        "reason, KeyError for an unknown name). game.config shows it at once.");
    c.def(
        "save",
        [](const GameView& v, const py::object& to, bool backup, bool force,
           const py::object& wait) {
            SaveRequest request;
            std::string target;
            if (!to.is_none()) {
                target = PathText(to, "to");
                request.To = target.c_str();
            }
            request.Backup = backup ? 1 : 0;
            request.Force = force;
            request.WaitMilliseconds = WaitOf(wait);
            py::list lines;
            for (const std::string& line : SaveGameData(*v.Game, request))
                lines.append(SystemText(line));
            return lines;
        },
        py::arg("to") = py::none(), py::arg("backup") = true, py::arg("force") = false,
        py::arg("wait") = py::none(),
        "Writes the edited records and configuration into the game's files with the kit's\n"
        "save engine: under the game's lock (waiting `wait` seconds, None: as navrank does),\n"
        "each file replaced whole or not at all, the old one kept as NAME.bak unless\n"
        "backup=False, only the bytes of changed fields changed. The edited game is first\n"
        "written to a directory of its own and loaded from there; when that load fails,\n"
        "GameError (code \"check-failed\") and nothing is written, unless force=True.\n"
        "Afterwards the game is loaded again from its files. With to=DIR every file the game\n"
        "was loaded from is written into DIR instead and the game stays as it is. Returns the\n"
        "check load's messages (warnings). GameError when the save is refused or fails.");
    c.def(
        "scores",
        [](const GameView& v, bool alt) {
            return ScoresView{v.Game, alt};
        },
        py::arg("alt") = false,
        "navrank's score table (Scores): each race's ships by hull tech level and its score,\n"
        "the sum of the tech levels, or with alt=True of their squares (navrank -a).");
    c.def(
        "race_of",
        [](const GameView& v, const Int& player) { return v.Game->PlayerRace[Player(player)]; },
        py::arg("player"), "The race the player plays (PlayerRace of the configuration).");

    c.def(
        "wrap_x",
        [](const GameView& v, const Int& x) {
            int16_t cx = Coordinate(x, "x");
            return Ask<int16_t>(v, [&] { return WrapX(cx); });
        },
        py::arg("x"), "x brought into the wrapping map; unchanged without wrapping.");
    c.def(
        "wrap_y",
        [](const GameView& v, const Int& y) {
            int16_t cy = Coordinate(y, "y");
            return Ask<int16_t>(v, [&] { return WrapY(cy); });
        },
        py::arg("y"), "y brought into the wrapping map; unchanged without wrapping.");
    c.def(
        "wrap",
        [](const GameView& v, const Int& x, const Int& y) {
            int16_t cx = Coordinate(x, "x");
            int16_t cy = Coordinate(y, "y");
            std::pair<int16_t, int16_t> p = Ask<std::pair<int16_t, int16_t>>(
                v, [&] { return std::make_pair(WrapX(cx), WrapY(cy)); });
            return py::make_tuple(p.first, p.second);
        },
        py::arg("x"), py::arg("y"), "The position (x, y) brought into the wrapping map.");
    c.def(
        "wrap_dx",
        [](const GameView& v, const Int& dx) {
            int16_t d = Coordinate(dx, "dx");
            return Ask<int16_t>(v, [&] { return WrapDx(d); });
        },
        py::arg("dx"), "A difference of x coordinates the short way round.");
    c.def(
        "wrap_dy",
        [](const GameView& v, const Int& dy) {
            int16_t d = Coordinate(dy, "dy");
            return Ask<int16_t>(v, [&] { return WrapDy(d); });
        },
        py::arg("dy"), "A difference of y coordinates the short way round.");
    c.def(
        "is_inside_map",
        [](const GameView& v, const Int& x, const Int& y) {
            int16_t cx = Coordinate(x, "x");
            int16_t cy = Coordinate(y, "y");
            return Ask<int>(v, [&] { return IsInsideMap(cx, cy); }) != 0;
        },
        py::arg("x"), py::arg("y"),
        "True without wrapping, or when the point lies in the rectangle.");
    c.def(
        "distance_squared",
        [](const GameView& v, const Int& x1, const Int& y1, const Int& x2, const Int& y2) {
            int16_t a = Coordinate(x1, "x1"), b = Coordinate(y1, "y1");
            int16_t cc = Coordinate(x2, "x2"), d = Coordinate(y2, "y2");
            return Ask<int32_t>(v, [&] { return MapDistanceSquared(a, b, cc, d); });
        },
        py::arg("x1"), py::arg("y1"), py::arg("x2"), py::arg("y2"),
        "dx * dx + dy * dy, the differences taken the short way round.");
    c.def(
        "distance",
        [](const GameView& v, const Int& x1, const Int& y1, const Int& x2, const Int& y2) {
            int16_t a = Coordinate(x1, "x1"), b = Coordinate(y1, "y1");
            int16_t cc = Coordinate(x2, "x2"), d = Coordinate(y2, "y2");
            return Ask<double>(v, [&] { return MapDistance(a, b, cc, d); });
        },
        py::arg("x1"), py::arg("y1"), py::arg("x2"), py::arg("y2"),
        "The distance between two points the short way round.");
    c.def(
        "is_within_distance",
        [](const GameView& v, const Int& x1, const Int& y1, const Int& x2, const Int& y2,
           const Int& r) {
            int16_t a = Coordinate(x1, "x1"), b = Coordinate(y1, "y1");
            int16_t cc = Coordinate(x2, "x2"), d = Coordinate(y2, "y2");
            uint16_t reach = Reach(r, "r");
            return Ask<int>(v, [&] { return IsWithinMapDistance(a, b, cc, d, reach); }) != 0;
        },
        py::arg("x1"), py::arg("y1"), py::arg("x2"), py::arg("y2"), py::arg("r"),
        "True when the two points are at most r apart, the short way round.");

    c.def(
        "planet_at",
        [](const GameView& v, const Int& x, const Int& y) {
            int16_t cx = Coordinate(x, "x");
            int16_t cy = Coordinate(y, "y");
            uint16_t planet = Ask<uint16_t>(v, [&] { return PlanetsWithin(cx, cy, 0)[0]; });
            return OptionalPlanet(v.Game, planet);
        },
        py::arg("x"), py::arg("y"),
        "The lowest-numbered present planet at that point of the map, or None.");
    c.def(
        "planet_in_gravity_well",
        [](const GameView& v, const Int& x, const Int& y) {
            int16_t cx = Coordinate(x, "x");
            int16_t cy = Coordinate(y, "y");
            uint16_t planet = Ask<uint16_t>(v, [&] { return PlanetInGravityWell(cx, cy); });
            return OptionalPlanet(v.Game, planet);
        },
        py::arg("x"), py::arg("y"),
        "The planet whose gravity well (GravityWellRange, RoundGravityWells) holds the point: "
        "the highest-numbered one, or None.");
    c.def(
        "planets_within",
        [](const GameView& v, const Int& x, const Int& y, const Int& r) {
            int16_t cx = Coordinate(x, "x");
            int16_t cy = Coordinate(y, "y");
            uint16_t reach = Reach(r, "r");
            auto ids =
                Ask<std::vector<uint16_t>>(v, [&] { return ListOf(PlanetsWithin(cx, cy, reach)); });
            return MakeRecords<KIND_PLANET>(v.Game, ids);
        },
        py::arg("x"), py::arg("y"), py::arg("r"),
        "The present planets within distance r (0 to 65535), in number order.");
    c.def(
        "ships_at",
        [](const GameView& v, const Int& x, const Int& y) {
            int16_t cx = Coordinate(x, "x");
            int16_t cy = Coordinate(y, "y");
            auto ids = Ask<std::vector<uint16_t>>(v, [&] { return ListOf(ShipsAt(cx, cy)); });
            return MakeRecords<KIND_SHIP>(v.Game, ids);
        },
        py::arg("x"), py::arg("y"), "The ships exactly at (x, y), in number order.");
    c.def(
        "ships_within",
        [](const GameView& v, const Int& x, const Int& y, const Real& r) {
            int16_t cx = Coordinate(x, "x");
            int16_t cy = Coordinate(y, "y");
            auto ids =
                Ask<std::vector<uint16_t>>(v, [&] { return ListOf(ShipsWithin(cx, cy, r.Value)); });
            return MakeRecords<KIND_SHIP>(v.Game, ids);
        },
        py::arg("x"), py::arg("y"), py::arg("r"),
        "The ships within distance r, rounded to the nearest whole number, in number order.");
    c.def(
        "minefields_covering",
        [](const GameView& v, const Int& x, const Int& y, const Int& extra) {
            int16_t cx = Coordinate(x, "x");
            int16_t cy = Coordinate(y, "y");
            uint16_t more = Reach(extra, "extra");
            auto ids = Ask<std::vector<uint16_t>>(
                v, [&] { return ListOf(MinefieldsCovering(cx, cy, more)); });
            return MakeRecords<KIND_MINEFIELD>(v.Game, ids);
        },
        py::arg("x"), py::arg("y"), py::arg("extra") = 0,
        "The minefields whose radius (fraction dropped) plus extra reaches the point.");
    c.def(
        "minefields_at",
        [](const GameView& v, const Int& x, const Int& y) {
            int16_t cx = Coordinate(x, "x");
            int16_t cy = Coordinate(y, "y");
            auto ids = Ask<std::vector<uint16_t>>(v, [&] { return ListOf(MinefieldsAt(cx, cy)); });
            return MakeRecords<KIND_MINEFIELD>(v.Game, ids);
        },
        py::arg("x"), py::arg("y"), "The minefields that cover the point.");
    c.def(
        "minefields_overlapping",
        [](const GameView& v, const Int& minefield) {
            auto slot = static_cast<uint16_t>(
                InRange<py::index_error>(minefield, 1, MaxMinefields, "minefield"));
            if (!v.Game->Minefields[slot])
                throw py::key_error("no minefield " + std::to_string(slot));
            auto ids =
                Ask<std::vector<uint16_t>>(v, [&] { return ListOf(MinefieldsOverlapping(slot)); });
            return MakeRecords<KIND_MINEFIELD>(v.Game, ids);
        },
        py::arg("minefield"),
        "The minefields reached from the minefield's centre by their radius plus its own, "
        "itself among them.");
    c.def("__repr__", [](const GameView& v) {
        const GameData& g = *v.Game;
        int ships = 0, planets = 0;
        for (const auto& s : g.Ships) ships += s.has_value();
        for (const auto& p : g.Planets) planets += p.has_value();
        std::string turn = g.Turn ? "turn " + std::to_string(g.Turn->TurnNumber) : "no turn header";
        return "<Game " + py::repr(SystemText(g.GameDir)).cast<std::string>() + ": " + turn + ", " +
               std::to_string(ships) + " ships, " + std::to_string(planets) + " planets>";
    });
    // Pickled whole: a copy needs nothing of the files.
    c.def("__reduce__", [](const GameView& v) {
        py::object restore = py::module_::import("hostkit").attr("_saved_game");
        const GivenPaths& given = Given(*v.Game);
        return py::make_tuple(
            restore, py::make_tuple(py::bytes(SaveGame(*v.Game)), given.GameDir, given.RootDir));
    });
    ImmutableCopies(c);
}

PyObject* RefuseNew(PyTypeObject* type, PyObject*, PyObject*) {
    PyErr_Format(PyExc_TypeError,
                 "cannot create '%s' instances: they come from hostkit.load() and the objects "
                 "it gives",
                 type->tp_name);
    return nullptr;
}

py::handle TypeOf(const py::handle& self) {
    return reinterpret_cast<PyObject*>(Py_TYPE(self.ptr()));
}

py::object Restore() { return py::module_::import("hostkit").attr("_restore"); }

}  // namespace

py::custom_type_setup MadeByTheModule() {
    return py::custom_type_setup([](PyHeapTypeObject* heap) { heap->ht_type.tp_new = RefuseNew; });
}

void ImmutableCopies(py::handle cls) {
    py::setattr(cls, "__copy__",
                py::cpp_function([](const py::object& self) { return self; }, py::name("__copy__"),
                                 py::is_method(cls), "The object itself: it cannot change."));
    py::setattr(cls, "__deepcopy__",
                py::cpp_function([](const py::object& self, const py::object&) { return self; },
                                 py::name("__deepcopy__"), py::is_method(cls), py::arg("memo"),
                                 "The object itself: it cannot change."));
}

void ValueSemantics(py::handle cls, std::initializer_list<const char*> links, bool hashable) {
    py::list fields;
    auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
    py::handle property(reinterpret_cast<PyObject*>(&PyProperty_Type));
    for (auto member : py::reinterpret_borrow<py::dict>(type->tp_dict)) {
        std::string name = py::str(member.first);
        if (name.empty() || name[0] == '_' || !py::isinstance(member.second, property)) continue;
        bool link = false;
        for (const char* l : links) link = link || name == l;
        if (!link) fields.append(member.first);
    }
    cls.attr("_fields") = py::tuple(fields);
    py::setattr(cls, "asdict",
                py::cpp_function(
                    [](const py::object& self) {
                        py::dict values;
                        for (py::handle name : TypeOf(self).attr("_fields"))
                            values[name] = self.attr(name);
                        return values;
                    },
                    py::name("asdict"), py::is_method(cls),
                    "The value as a dict, member name to value: every member in _fields."));
    py::setattr(cls, "__eq__",
                py::cpp_function(
                    [](const py::object& self, const py::object& other) -> py::object {
                        if (!TypeOf(self).is(TypeOf(other)))
                            return py::reinterpret_borrow<py::object>(Py_NotImplemented);
                        if (self.is(other)) return py::bool_(true);
                        for (py::handle name : TypeOf(self).attr("_fields"))
                            if (!self.attr(name).equal(other.attr(name))) return py::bool_(false);
                        return py::bool_(true);
                    },
                    py::name("__eq__"), py::is_method(cls), py::arg("other"),
                    "Equal when of one class with equal members (_fields), from any game."));
    if (!hashable) {
        cls.attr("__hash__") = py::none();
        ImmutableCopies(cls);
        return;
    }
    py::setattr(cls, "__hash__",
                py::cpp_function(
                    [](const py::object& self) {
                        py::list values;
                        for (py::handle name : TypeOf(self).attr("_fields"))
                            values.append(self.attr(name));
                        return py::hash(py::tuple(values));
                    },
                    py::name("__hash__"), py::is_method(cls), "The hash of the members' values."));
    ImmutableCopies(cls);
}

py::object GameObject(const GameRef& game) {
    py::handle alive(GamesAlive);
    py::int_ key(game->Serial);
    py::object held = alive.attr("get")(key);
    if (!held.is_none()) return held;
    py::object made = py::cast(GameView{game});
    if (PyObject_SetItem(alive.ptr(), key.ptr(), made.ptr()) != 0) throw py::error_already_set();
    return made;
}

GameRef GameOf(const py::object& game) {
    if (!py::isinstance<GameView>(game)) throw py::type_error("not a hostkit.Game");
    return game.cast<const GameView&>().Game;
}

py::tuple ReduceFromGame(const GameRef& game, const char* name, const py::tuple& args) {
    py::list all;
    all.append(GameObject(game));
    all.append(name);
    for (py::handle a : args) all.append(a);
    return py::make_tuple(Restore(), py::tuple(all));
}

py::tuple ReduceValue(const char* name, const py::tuple& args) {
    py::list all;
    all.append(py::none());
    all.append(name);
    for (py::handle a : args) all.append(a);
    return py::make_tuple(Restore(), py::tuple(all));
}

void RegisterRestore(const char* name, Restorer restore) { Restorers()[name] = restore; }

py::object EnumMember(const char* enumName, long value) {
    for (const EnumClass& e : Enums)
        if (std::string(e.Name) == enumName)
            return py::reinterpret_borrow<py::object>(e.Type)(value);
    throw std::logic_error("no such enum");
}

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
    MakeEnum(m, 2,
             {{"COUNTED", TALLY_COUNTED},
              {"BAD_OWNER", TALLY_BAD_OWNER},
              {"BAD_HULL", TALLY_BAD_HULL},
              {"BAD_TECH_LEVEL", TALLY_BAD_TECH_LEVEL}},
             "Why the score table counts a ship or leaves it out.");
    MakeEnum(m, 3,
             {{"UINT8", CONFIG_UINT8},
              {"UINT16", CONFIG_UINT16},
              {"INT16", CONFIG_INT16},
              {"INT32", CONFIG_INT32},
              {"BOOL", CONFIG_BOOL},
              {"LANGUAGE", CONFIG_LANGUAGE},
              {"SCORING", CONFIG_SCORING},
              {"STRING", CONFIG_STRING}},
             "The value types of configuration parameters.");
}

void BindGame(py::module_& m) {
    // MapGeometry goes first because pybind11 writes type names into a signature when a method is
    // registered; a class it does not know yet would show up in Game's help under its C++ name.
    BindMap(m);
    BindGameClass(m);
}

}  // namespace hkpy

PYBIND11_MODULE(_hostkit, m) {
    using namespace hkpy;
    m.doc() =
        "The host kit for Python: every file of a hosted game as Python objects, and the\n"
        "kit's operations on them (distances on a wrapping map, planets and minefields at a\n"
        "position, hull functions, the score tally). Start with hostkit.load(game_dir).";
    m.attr("__version__") = HostKitVersion();

    GameErrorType = PyErr_NewExceptionWithDoc(
        "hostkit.GameError",
        "The kit could not load or save a game. str() gives the kit's error messages;\n"
        "`status` is the status the kit would have ended a program with (255, or 1 when\n"
        "memory ran out); `messages` holds every line the kit wrote; `code` says what failed\n"
        "(\"missing-file\", \"bad-line\", ... as hostkit check names it; for a save\n"
        "\"check-failed\", \"save-failed\", \"not-loaded\", \"reload-failed\"), `file` the file\n"
        "(the kit's name of it) or directory, `line` the line of a text file (or None).",
        PyExc_Exception, nullptr);
    if (!GameErrorType) throw py::error_already_set();
    py::handle(GameErrorType).attr("status") = 255;
    py::handle(GameErrorType).attr("messages") = py::tuple();
    py::handle(GameErrorType).attr("code") = py::none();
    py::handle(GameErrorType).attr("file") = py::none();
    py::handle(GameErrorType).attr("line") = py::none();
    m.attr("GameError") = py::handle(GameErrorType);
    GamesAlive = py::module_::import("weakref").attr("WeakValueDictionary")().release().ptr();
    // pybind11 fixes the translator's signature.
    // NOLINTNEXTLINE(performance-unnecessary-value-param)
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const KitFailure& failure) {
            RaiseGameError(failure);
        }
    });

    // The classes are the package's: their names and the signatures in their
    // docstrings read hostkit.Ship, not the extension module's name.
    py::object ownName = m.attr("__name__");
    m.attr("__name__") = "hostkit";
    BindEnums(m);
    BindRecords(m);
    BindGame(m);
    m.attr("__name__") = ownName;

    m.def(
        "load",
        [](const py::object& gameDir, const py::object& rootDir) {
            GameRef game = LoadGame(PathText(gameDir, "game_dir"), PathText(rootDir, "root_dir"),
                                    Keep(gameDir, rootDir));
            return GameObject(game);
        },
        py::arg("game_dir"), py::arg("root_dir") = ".",
        "Loads the game in game_dir (shared specification files from game_dir, else root_dir)\n"
        "as navrank does, and returns it as a Game. Raises GameError when the kit refuses it;\n"
        "writes nothing to standard output.");
    m.def(
        "hull_function_name",
        [](const Int& function) {
            if (function.Value < 0 || function.Value >= HullFunctionCount)
                throw py::value_error("no hull function " +
                                      py::str(function.Number).cast<std::string>());
            return HullFunctionName(static_cast<uint16_t>(function.Value));
        },
        py::arg("function"), "The name hullfunc.txt gives a HullFunction (\"Alchemy\", ...).");

    // For pickle, through the functions of the same names in __init__.py.
    m.def(
        "_restore",
        [](const py::object& game, const std::string& name, const py::args& args) {
            auto found = Restorers().find(name);
            if (found == Restorers().end()) throw py::value_error("no hostkit class " + name);
            return found->second(game, args);
        },
        py::arg("game"), py::arg("name"),
        "Makes an object of the class `name` again, of `game` (None for a value of its own).");
    m.def(
        "_saved_game",
        [](const py::bytes& saved, const py::object& gameDir, const py::object& rootDir) {
            try {
                return GameObject(RestoreGame(saved, Keep(gameDir, rootDir)));
            } catch (const std::invalid_argument& e) {
                throw py::value_error(e.what());
            }
        },
        py::arg("saved"), py::arg("game_dir"), py::arg("root_dir"),
        "Makes a pickled Game again from its bytes.");
}
