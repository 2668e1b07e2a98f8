// The records of a copied game as Python objects, and the families that hold
// them. Members are named as `hostkit dump` names them, in snake_case.
#include <Python.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "kit/core/cp437.h"
#include "kit/data/loadseq.h"
#include "kit/ext/enum.h"
#include "kit/ext/tally.h"
#include "python/binding.h"

namespace hkpy {
namespace {

// What a game without one of its optional files says when asked for it.
std::string NoFile(LoadStepRow row) {
    return std::string("the game has no ") + LoadSteps[row].File;
}

// ---- Values ----------------------------------------------------------------

template <class T, size_t N>
py::tuple Tuple(const T (&values)[N]) {
    // The tuple gets its final length at construction and the loop fills each slot once. Going
    // through py::int_ gives Python plain numbers whatever the element's width or sign.
    py::tuple t(N);
    for (size_t i = 0; i < N; ++i) t[i] = py::int_(values[i]);
    return t;
}

// A built-in array parameter cannot bind to a std::array, so this second overload covers the
// members stored that way. HK_TUPLE can then name either kind of member without knowing which it
// is.
template <class T, size_t N>
py::tuple Tuple(const std::array<T, N>& values) {
    py::tuple t(N);
    for (size_t i = 0; i < N; ++i) t[i] = py::int_(values[i]);
    return t;
}

// Taking the field by array reference keeps its size N in the type, so FieldText receives the true
// bound of the field. Planet names do not come through here: they go to FieldText directly with
// PlanetNameLength.
template <size_t N>
py::str Text(const char (&field)[N]) {
    return py::str(FieldText(field, N));
}

// The players whose bits are set, bit 0 upward.
py::tuple Players(uint32_t mask) {
    // The count of set bits is not known beforehand, so the numbers are gathered in a list and
    // then frozen into a tuple. A mask of 0x12 has bits 1 and 4 set and gives (1, 4); a mask of 0
    // gives an empty tuple. Bit 0, if set, is reported as player 0, so nothing is shifted to a
    // base of 1.
    py::list players;
    for (unsigned bit = 0; bit < 32; ++bit)
        if (mask >> bit & 1u) players.append(bit);
    return py::tuple(players);
}

// Both coordinates widen to long first, so callers with narrower stored types share this one
// function and Python sees a pair of ints.
py::tuple Point(long x, long y) { return py::make_tuple(x, y); }

// Python's own repr does the quoting, so quotes and control characters inside a name come out
// escaped in the repr of a record. The argument has to be valid UTF-8, because py::str decodes it
// as such and throws if that fails. The result is a std::string again so that the Describe
// functions can join it with +.
std::string Quoted(const std::string& utf8) { return py::repr(py::str(utf8)).cast<std::string>(); }

// A HullFunction (or its number) as an index of the masks; -1 for anything
// else.
int FunctionOrNone(const py::handle& key) {
    if (!PyIndex_Check(key.ptr())) return -1;
    py::object number = py::reinterpret_steal<py::object>(PyNumber_Index(key.ptr()));
    if (!number) throw py::error_already_set();
    int overflow = 0;
    long long f = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    if (overflow || f < 0 || f >= HullFunctionCount) return -1;
    return static_cast<int>(f);
}

int FunctionKey(const py::handle& key) {
    int f = FunctionOrNone(key);
    if (f < 0) throw py::key_error("no hull function " + py::repr(key).cast<std::string>());
    return f;
}

// isinstance(x, collections.abc.Mapping) for a class that keeps its contract.
void AMapping(py::handle cls) {
    py::module_::import("collections.abc").attr("Mapping").attr("register")(cls);
}

// ---- Families --------------------------------------------------------------

template <int K>
struct Traits;

template <>
struct Traits<KIND_SHIP> {
    static constexpr const char* Noun = "ship";
    static int First(const GameData&) { return 1; }
    static int Last(const GameData&) { return MaxShips; }
    static bool Present(const GameData& g, int i) {
        return g.Ships[static_cast<size_t>(i)].has_value();
    }
};
template <>
struct Traits<KIND_PLANET> {
    static constexpr const char* Noun = "planet";
    static int First(const GameData&) { return 1; }
    static int Last(const GameData&) { return MaxPlanets; }
    static bool Present(const GameData& g, int i) {
        return g.Planets[static_cast<size_t>(i)].has_value();
    }
};
template <>
struct Traits<KIND_STARBASE> {
    static constexpr const char* Noun = "starbase";
    static int First(const GameData&) { return 1; }
    static int Last(const GameData&) { return MaxStarbases; }
    static bool Present(const GameData& g, int i) {
        return g.Starbases[static_cast<size_t>(i)].has_value();
    }
};
template <>
struct Traits<KIND_MINEFIELD> {
    static constexpr const char* Noun = "minefield";
    static int First(const GameData&) { return 1; }
    static int Last(const GameData&) { return MaxMinefields; }
    static bool Present(const GameData& g, int i) {
        return g.Minefields[static_cast<size_t>(i)].has_value();
    }
};
template <>
struct Traits<KIND_WORMHOLE> {
    static constexpr const char* Noun = "wormhole";
    static int First(const GameData&) { return 0; }
    static int Last(const GameData& g) { return static_cast<int>(g.Wormholes.size()) - 1; }
    static bool Present(const GameData&, int) { return true; }
};
// Every entry of a specification table is there.
template <int FirstNumber, int LastNumber>
struct DenseTraits {
    static int First(const GameData&) { return FirstNumber; }
    static int Last(const GameData&) { return LastNumber; }
    static bool Present(const GameData&, int) { return true; }
};
template <>
struct Traits<KIND_RACE> : DenseTraits<1, MaxPlayers> {
    static constexpr const char* Noun = "race";
};
template <>
struct Traits<KIND_HULL> : DenseTraits<1, MaxHulls> {
    static constexpr const char* Noun = "hull";
};
template <>
struct Traits<KIND_ENGINE> : DenseTraits<1, MaxEngines> {
    static constexpr const char* Noun = "engine";
};
template <>
struct Traits<KIND_BEAM> : DenseTraits<1, MaxBeamTypes> {
    static constexpr const char* Noun = "beam";
};
template <>
struct Traits<KIND_TORPEDO> : DenseTraits<1, MaxTorpedoTypes> {
    static constexpr const char* Noun = "torpedo";
};
template <>
struct Traits<KIND_COORDINATES> : DenseTraits<1, MaxPlanets> {
    static constexpr const char* Noun = "planet";
};
template <>
struct Traits<KIND_PLANET_NAME> : DenseTraits<1, MaxPlanets> {
    static constexpr const char* Noun = "planet";
};
template <>
struct Traits<KIND_HULL_FUNCTIONS> : DenseTraits<1, MaxHulls> {
    static constexpr const char* Noun = "hull";
};
template <>
struct Traits<KIND_QUEUE_ENTRY> {
    static constexpr const char* Noun = "queue entry";
    static int First(const GameData&) { return 0; }
    static int Last(const GameData& g) {
        return g.Aux ? static_cast<int>(g.Aux->Queue.size()) - 1 : -1;
    }
    static bool Present(const GameData&, int) { return true; }
};
template <>
struct Traits<KIND_REMOTE_CONTROL> {
    static constexpr const char* Noun = "ship";
    static int First(const GameData&) { return 0; }
    static int Last(const GameData&) { return MaxShips; }
    static bool Present(const GameData& g, int i) {
        const RemoteControlCopy& r = g.Aux->Remote[static_cast<size_t>(i)];
        return r.Controller || r.Owner || r.Forbidden;
    }
};

template <int K>
py::object Item(const GameRef& game, int id) {
    if constexpr (K == KIND_PLANET_NAME)
        return py::str(
            FieldText(game->PlanetNames[static_cast<size_t>(id)].data(), PlanetNameLength));
    else
        return MakeRecord<K>(game, id);
}

// The number `key` stands for in the family, or an IndexError/KeyError.
template <int K>
int Lookup(const GameData& g, const py::handle& key) {
    using Tr = Traits<K>;
    // IndexOf raises TypeError for a key that is not an integer. The value stays a long long until
    // it has passed the range test; narrowed to int first, a number such as 4294967297 could wrap
    // round to 1 and find an entry.
    long long id = IndexOf(key);
    if (id < Tr::First(g) || id > Tr::Last(g)) {
        // When the family is empty its bounds are reversed (0 to -1), which would read oddly as a
        // range, so the message says that there is none instead.
        std::string range = Tr::Last(g) < Tr::First(g)
                                ? std::string("there is none")
                                : "the numbers are " + std::to_string(Tr::First(g)) + " to " +
                                      std::to_string(Tr::Last(g));
        throw py::index_error(std::string(Tr::Noun) + " " + std::to_string(id) +
                              " out of range: " + range);
    }
    // Present indexes the container, so it has to come after the range test. With ships numbered 1
    // to 500, key 501 raises IndexError above, while an unused ship 7 raises KeyError here.
    if (!Tr::Present(g, static_cast<int>(id)))
        throw py::key_error("no " + std::string(Tr::Noun) + " " + std::to_string(id));
    return static_cast<int>(id);
}

// The numbers come out in ascending order, and an empty family gives an empty vector. Nothing is
// cached: length, iteration, ids and repr each walk the whole range again.
template <int K>
std::vector<int> PresentIds(const GameData& g) {
    std::vector<int> ids;
    for (int i = Traits<K>::First(g); i <= Traits<K>::Last(g); ++i)
        if (Traits<K>::Present(g, i)) ids.push_back(i);
    return ids;
}

// The families of auxdata.hst exist only with the file.
template <int K>
void NeedsItsFile(const GameData& g) {
    if constexpr (K == KIND_QUEUE_ENTRY || K == KIND_REMOTE_CONTROL)
        if (!g.Aux) throw py::value_error(NoFile(LOAD_STEP_AUXDATA));
}

template <int K>
bool HasEntry(const Table<K>& t, const py::object& key) {
    if (PyIndex_Check(key.ptr())) {
        try {
            Lookup<K>(*t.Game, key);
            return true;
        } catch (const py::index_error&) {
            return false;
        } catch (const py::key_error&) {
            return false;
        }
    }
    // An entry itself, as iterating the family gives them: in it when the
    // family holds an equal one.
    if constexpr (K == KIND_PLANET_NAME) {
        if (!py::isinstance<py::str>(key)) return false;
        for (int id : PresentIds<K>(*t.Game))
            if (Item<K>(t.Game, id).equal(key)) return true;
        return false;
    } else {
        if (!py::isinstance<Record<K>>(key)) return false;
        int id = key.cast<const Record<K>&>().Id;
        if (id < Traits<K>::First(*t.Game) || id > Traits<K>::Last(*t.Game) ||
            !Traits<K>::Present(*t.Game, id))
            return false;
        return Item<K>(t.Game, id).equal(key);
    }
}

template <int K>
void BindTable(py::module_& m, const char* name, const char* doc) {
    using T = Table<K>;
    py::class_<T> c(m, name, doc, MadeByTheModule());
    c.def(
         "__getitem__",
         [](const T& t, const py::object& key) { return Item<K>(t.Game, Lookup<K>(*t.Game, key)); },
         py::arg("number"),
         "The entry of that number: IndexError outside the family's numbers, KeyError for an "
         "empty slot.")
        .def(
            "get",
            [](const T& t, const py::object& key, const py::object& otherwise) -> py::object {
                try {
                    return Item<K>(t.Game, Lookup<K>(*t.Game, key));
                } catch (const py::index_error&) {
                    return otherwise;
                } catch (const py::key_error&) {
                    return otherwise;
                } catch (const py::type_error&) {
                    return otherwise;
                }
            },
            py::arg("number"), py::arg("default") = py::none(),
            "The entry of that number, or `default` where there is none.")
        .def("__contains__", &HasEntry<K>,
             "True for a number the family holds an entry of, or for an entry equal to one it "
             "holds.")
        .def(
            "__len__", [](const T& t) { return PresentIds<K>(*t.Game).size(); },
            "The entries there are (empty slots do not count).")
        .def(
            "__iter__",
            [](const T& t) {
                py::list all;
                for (int id : PresentIds<K>(*t.Game)) all.append(Item<K>(t.Game, id));
                return py::iter(all);
            },
            "The entries (not their numbers) in number order, empty slots left out.")
        .def(
            "keys",
            [](const T& t) {
                py::list all;
                for (int id : PresentIds<K>(*t.Game)) all.append(id);
                return all;
            },
            "The numbers of the entries there are, in order.")
        .def(
            "ids",
            [](const T& t) {
                py::list all;
                for (int id : PresentIds<K>(*t.Game)) all.append(id);
                return all;
            },
            "The numbers of the entries there are, in order (as keys()).")
        .def(
            "values",
            [](const T& t) {
                py::list all;
                for (int id : PresentIds<K>(*t.Game)) all.append(Item<K>(t.Game, id));
                return all;
            },
            "The entries, in number order (as iterating gives them).")
        .def(
            "items",
            [](const T& t) {
                py::list all;
                for (int id : PresentIds<K>(*t.Game))
                    all.append(py::make_tuple(id, Item<K>(t.Game, id)));
                return all;
            },
            "(number, entry) pairs, in number order.")
        .def(
            "__eq__",
            [](const T& t, const py::object& other) -> py::object {
                if (!py::isinstance<T>(other))
                    return py::reinterpret_borrow<py::object>(Py_NotImplemented);
                const T& u = other.cast<const T&>();
                if (t.Game == u.Game) return py::bool_(true);
                std::vector<int> ids = PresentIds<K>(*t.Game);
                if (ids != PresentIds<K>(*u.Game)) return py::bool_(false);
                for (int id : ids)
                    if (!Item<K>(t.Game, id).equal(Item<K>(u.Game, id))) return py::bool_(false);
                return py::bool_(true);
            },
            py::arg("other"), "Equal when both hold equal entries under the same numbers.")
        .def("__reduce__", [name](const T& t) { return ReduceFromGame(t.Game, name); })
        .def("__repr__", [name](const T& t) {
            const GameData& g = *t.Game;
            return "<" + std::string(name) + ": " + std::to_string(PresentIds<K>(g).size()) +
                   " of numbers " + std::to_string(Traits<K>::First(g)) + " to " +
                   std::to_string(Traits<K>::Last(g)) + ">";
        });
    c.attr("__hash__") = py::none();
    ImmutableCopies(c);
    RegisterRestore(name, [](const py::object& game, const py::tuple& args) -> py::object {
        GameRef g = GameOf(game);
        NeedsItsFile<K>(*g);
        if (!args.empty()) throw py::type_error("a family takes no more arguments");
        return py::cast(Table<K>{g});
    });
}

// ---- Records ---------------------------------------------------------------

using Ship = Record<KIND_SHIP>;
using Planet = Record<KIND_PLANET>;
using Starbase = Record<KIND_STARBASE>;
using Minefield = Record<KIND_MINEFIELD>;
using Wormhole = Record<KIND_WORMHOLE>;
using Race = Record<KIND_RACE>;
using Hull = Record<KIND_HULL>;
using Engine = Record<KIND_ENGINE>;
using Beam = Record<KIND_BEAM>;
using Torpedo = Record<KIND_TORPEDO>;
using Coordinates = Record<KIND_COORDINATES>;
using HullFunctions = Record<KIND_HULL_FUNCTIONS>;
using QueueEntry = Record<KIND_QUEUE_ENTRY>;
using RemoteControl = Record<KIND_REMOTE_CONTROL>;

size_t At(int id) { return static_cast<size_t>(id); }

// A record object outlives a save, after which its game holds the saved
// files: a slot emptied there, or an entry gone, is no record any more.
[[noreturn]] void Gone(const char* noun, int id) {
    throw py::key_error("no " + std::string(noun) + " " + std::to_string(id) +
                        " since the game was saved");
}
template <class T>
T& Held(std::optional<T>& slot, const char* noun, int id) {
    if (!slot) Gone(noun, id);
    return *slot;
}
template <class T>
T& Held(std::vector<T>& entries, const char* noun, int id) {
    if (At(id) >= entries.size()) Gone(noun, id);
    return entries[At(id)];
}
AuxCopy& AuxOf(GameData& g) {
    if (!g.Aux) throw py::value_error(NoFile(LOAD_STEP_AUXDATA));
    return *g.Aux;
}

ShipCopy& Of(const Ship& r) { return Held(r.Game->Ships[At(r.Id)], "ship", r.Id); }
PlanetCopy& Of(const Planet& r) { return Held(r.Game->Planets[At(r.Id)], "planet", r.Id); }
StarbaseCopy& Of(const Starbase& r) { return Held(r.Game->Starbases[At(r.Id)], "starbase", r.Id); }
MinefieldCopy& Of(const Minefield& r) {
    return Held(r.Game->Minefields[At(r.Id)], "minefield", r.Id);
}
const WormholeCopy& Of(const Wormhole& r) { return Held(r.Game->Wormholes, "wormhole", r.Id); }
const RaceCopy& Of(const Race& r) { return r.Game->Races[At(r.Id)]; }
HullSpec& Of(const Hull& r) { return r.Game->Hulls[At(r.Id)]; }
EngineSpec& Of(const Engine& r) { return r.Game->Engines[At(r.Id)]; }
BeamSpec& Of(const Beam& r) { return r.Game->Beams[At(r.Id)]; }
TorpedoSpec& Of(const Torpedo& r) { return r.Game->Torpedoes[At(r.Id)]; }
PlanetLocation& Of(const Coordinates& r) { return r.Game->Coordinates[At(r.Id)]; }
const std::array<uint16_t, HullFunctionCount>& Of(const HullFunctions& r) {
    return r.Game->HullFunctionMasks[At(r.Id)];
}
const BuildQueueEntry& Of(const QueueEntry& r) {
    return Held(AuxOf(*r.Game).Queue, "queue entry", r.Id);
}
const RemoteControlCopy& Of(const RemoteControl& r) { return AuxOf(*r.Game).Remote[At(r.Id)]; }

// A record class with its number, repr and pickling; ValueSemantics once
// its members are defined.
template <int K>
py::class_<Record<K>> RecordClass(py::module_& m, const char* name, const char* doc,
                                  std::string (*describe)(const Record<K>&)) {
    using R = Record<K>;
    py::class_<R> c(m, name, doc, MadeByTheModule());
    c.def_property_readonly(
        "id", [](const R& r) { return r.Id; },
        "The record's number, by which its family is indexed.");
    c.def("__repr__", [name, describe](const R& r) {
        std::string detail = describe(r);
        return "<" + std::string(name) + " " + std::to_string(r.Id) +
               (detail.empty() ? "" : detail) + ">";
    });
    c.def("__reduce__",
          [name](const R& r) { return ReduceFromGame(r.Game, name, py::make_tuple(r.Id)); });
    RegisterRestore(name, [](const py::object& game, const py::tuple& args) -> py::object {
        GameRef g = GameOf(game);
        NeedsItsFile<K>(*g);
        if (args.size() != 1) throw py::type_error("a record takes its number");
        return MakeRecord<K>(g, Lookup<K>(*g, args[0]));
    });
    return c;
}

// pybind11's class_ exposes the bound C++ type as `type`. The macros below use it to work out the
// lambda's parameter from the class variable alone. They need a plain variable for this, since
// decltype of a reference would not have that member.
template <class C>
using HkRecordOf = typename C::type;

// A member read from the record as stored.
#define HK_FIELD(cls, pyname, member, doc) \
    cls.def_property_readonly(             \
        pyname, [](const HkRecordOf<decltype(cls)>& r) { return Of(r).member; }, doc)
// For array members. Each read builds a new tuple, so Python code that reads one in a loop does
// better to keep it in a variable.
#define HK_TUPLE(cls, pyname, member, doc) \
    cls.def_property_readonly(             \
        pyname, [](const HkRecordOf<decltype(cls)>& r) { return Tuple(Of(r).member); }, doc)
// For fixed-size character members; the member must be a real array, since Text deduces its
// length.
#define HK_TEXT(cls, pyname, member, doc) \
    cls.def_property_readonly(            \
        pyname, [](const HkRecordOf<decltype(cls)>& r) { return Text(Of(r).member); }, doc)

std::string Describe(const Ship& r) {
    const ShipRecord& s = Of(r).Record;
    return " " + Quoted(FieldText(s.Name, sizeof s.Name)) + ": owner " + std::to_string(s.Owner) +
           ", hull " + std::to_string(s.Hull) + ", at (" + std::to_string(s.X) + ", " +
           std::to_string(s.Y) + ")";
}

void BindShip(py::module_& m) {
    auto c = RecordClass<KIND_SHIP>(
        m, "Ship",
        "A ship of ship.hst, as the kit loaded it. Members are the record's fields as stored;\n"
        "hull_functions, can_cloak, can_bioscan, cloaked, waypoint and planet are the kit's\n"
        "answers about the ship.",
        Describe);
    DeclaredFields(c, "ship");
    c.def_property_readonly(
        "waypoint", [](const Ship& r) { return Point(Of(r).WaypointX, Of(r).WaypointY); },
        "The waypoint (x, y): the position plus the waypoint distances.");
    c.def_property_readonly(
        "hull_functions",
        [](const Ship& r) {
            py::list functions;
            for (uint16_t f = 0; f < HullFunctionCount; ++f)
                if (Of(r).Functions >> f & 1u) functions.append(EnumMember("HullFunction", f));
            return py::frozenset(functions);
        },
        "The HullFunction members the owner has on this ship's hull.");
    c.def_property_readonly(
        "can_cloak", [](const Ship& r) { return Of(r).CanCloak != 0; },
        "True when the ship has Cloak or AdvancedCloak.");
    c.def_property_readonly(
        "can_bioscan", [](const Ship& r) { return Of(r).CanBioscan != 0; },
        "True when the ship has Bioscan or FullBioscan.");
    c.def_property_readonly(
        "cloaked", [](const Ship& r) { return Of(r).Cloaked != 0; },
        "True when the ship is cloaked (stored in auxdata.hst from version 3.11, else derived "
        "from its mission).");
    c.def_property_readonly(
        "planet",
        [](const Ship& r) {
            uint16_t planet = 0;
            WithGameInKit(*r.Game, [&] { planet = PlanetAtShip(static_cast<uint16_t>(r.Id)); });
            return OptionalPlanet(r.Game, planet);
        },
        "The lowest-numbered planet exactly at the ship's position, or None.");
    ValueSemantics(c, {"planet"});
}

std::string Describe(const Planet& r) {
    const PlanetCopy& p = Of(r);
    return " " + Quoted(FieldText(r.Game->PlanetNames[At(r.Id)].data(), PlanetNameLength)) +
           ": owner " + std::to_string(p.Record.Owner) + ", at (" + std::to_string(p.X) + ", " +
           std::to_string(p.Y) + ")";
}

void BindPlanet(py::module_& m) {
    auto c = RecordClass<KIND_PLANET>(
        m, "Planet",
        "A planet of pdata.hst that the kit counts as present (in use and on the map).\n"
        "Members are the record's fields as stored; name, x, y, temperature, climate,\n"
        "has_natives, starbase and ships come from the kit's other tables.",
        Describe);
    DeclaredFields(c, "planet");
    // The stored number's earlier name, kept for the scripts that use it.
    const RecordKind& planets = KindNamed("planet");
    const auto number =
        static_cast<uint16_t>(FieldIndex(&planets, FindField(&planets, "planet_number")));
    c.def_property(
        "number",
        [&planets, number](const Planet& r) {
            return FieldValue(planets.Fields[number], &Of(r).Record);
        },
        [&planets, number](const Planet& r, const py::object& value) {
            AssignField(*r.Game, planets, number, r.Id, &Of(r).Record, value);
        },
        "planet_number under its earlier name.");
    // The name is planet.nm's record of the planet's number.
    const RecordKind& names = KindNamed("planet_name");
    c.def_property(
        "name",
        [&names](const Planet& r) {
            Of(r);
            return FieldValue(names.Fields[0], RecordOfObject(*r.Game, names, r.Id));
        },
        [&names](const Planet& r, const py::object& value) {
            Of(r);
            AssignField(*r.Game, names, 0, r.Id, RecordOfObject(*r.Game, names, r.Id), value);
        },
        names.Fields[0].Description);
    HK_FIELD(c, "x", X, "Position from xyplan.dat, x.");
    HK_FIELD(c, "y", Y, "Position from xyplan.dat, y.");
    HK_FIELD(c, "temperature", Temperature, "The temperature.");
    c.def_property_readonly(
        "climate", [](const Planet& r) { return Of(r).Climate; },
        "The climate by temperature (\"Arctic World\" ... \"Desert World\").");
    c.def_property_readonly(
        "has_natives", [](const Planet& r) { return Of(r).HasNatives != 0; },
        "True when the planet has a native race and a native population.");
    c.def_property_readonly(
        "starbase",
        [](const Planet& r) -> py::object {
            if (!r.Game->Starbases[At(r.Id)]) return py::none();
            return MakeRecord<KIND_STARBASE>(r.Game, r.Id);
        },
        "The planet's starbase, or None.");
    c.def_property_readonly(
        "ships",
        [](const Planet& r) {
            std::vector<uint16_t> ids;
            WithGameInKit(*r.Game,
                          [&] { ids = ListOf(ShipsAtPlanet(static_cast<uint16_t>(r.Id))); });
            return MakeRecords<KIND_SHIP>(r.Game, ids);
        },
        "The ships exactly at the planet's position, in number order.");
    ValueSemantics(c, {"starbase", "ships", "number"});
}

std::string Describe(const Starbase& r) { return ": owner " + std::to_string(Of(r).Record.Owner); }

void BindStarbase(py::module_& m) {
    py::class_<BuildOrder> order(m, "BuildOrder",
                                 "The six values of a starbase's order to build a ship.",
                                 MadeByTheModule());
    order
        .def_readonly("hull_slot", &BuildOrder::HullSlot,
                      "The race's hull slot 1 to 20; 0: no build order.")
        .def_readonly("engine_type", &BuildOrder::EngineType, "Engine number.")
        .def_readonly("beam_type", &BuildOrder::BeamType, "Beam number; 0: none.")
        .def_readonly("beam_count", &BuildOrder::BeamCount, "Beams.")
        .def_readonly("torpedo_type", &BuildOrder::TorpedoType, "Torpedo number; 0: none.")
        .def_readonly("launcher_count", &BuildOrder::LauncherCount, "Torpedo launchers.")
        .def("__repr__",
             [](const BuildOrder& b) {
                 return "<BuildOrder: hull slot " + std::to_string(b.HullSlot) + ", engine " +
                        std::to_string(b.EngineType) + ", beams " + std::to_string(b.BeamCount) +
                        " x " + std::to_string(b.BeamType) + ", launchers " +
                        std::to_string(b.LauncherCount) + " x " + std::to_string(b.TorpedoType) +
                        ">";
             })
        .def("__reduce__", [](const BuildOrder& b) {
            return ReduceValue("BuildOrder",
                               py::make_tuple(b.HullSlot, b.EngineType, b.BeamType, b.BeamCount,
                                              b.TorpedoType, b.LauncherCount));
        });
    ValueSemantics(order, {});
    RegisterRestore("BuildOrder", [](const py::object&, const py::tuple& a) {
        if (a.size() != 6) throw py::type_error("a BuildOrder takes 6 values");
        return py::cast(BuildOrder{a[0].cast<uint16_t>(), a[1].cast<uint16_t>(),
                                   a[2].cast<uint16_t>(), a[3].cast<uint16_t>(),
                                   a[4].cast<uint16_t>(), a[5].cast<uint16_t>()});
    });
    auto c = RecordClass<KIND_STARBASE>(
        m, "Starbase", "The starbase of a planet, from bdata.hst; starbase n belongs to planet n.",
        Describe);
    DeclaredFields(c, "starbase", {}, [&c](const char*) {
        c.def_property_readonly(
            "build", [](const Starbase& r) { return Of(r).Record.Build; },
            "The build order as stored (see build_order).");
    });
    c.def_property_readonly(
        "build_order",
        [](const Starbase& r) -> py::object {
            if (!Of(r).HasBuildOrder) return py::none();
            return py::cast(Of(r).BuildOrder);
        },
        "The build order when the kit accepts it as one, else None.");
    c.def_property_readonly(
        "planet_record",
        [](const Starbase& r) -> py::object {
            if (!r.Game->Planets[At(r.Id)]) return py::none();
            return MakeRecord<KIND_PLANET>(r.Game, r.Id);
        },
        "The Planet the starbase belongs to, or None when it is not present.");
    ValueSemantics(c, {"planet_record"});
}

std::string Describe(const Minefield& r) {
    const MinefieldRecord& f = Of(r).Record;
    return ": owner " + std::to_string(f.Owner) + ", " + std::to_string(f.Units) + " units, at (" +
           std::to_string(f.X) + ", " + std::to_string(f.Y) + ")" + (Of(r).Web ? ", web" : "");
}

void BindMinefield(py::module_& m) {
    auto c = RecordClass<KIND_MINEFIELD>(m, "Minefield", "A minefield of mines.hst.", Describe);
    DeclaredFields(c, "minefield");
    c.def_property_readonly(
        "web", [](const Minefield& r) { return Of(r).Web != 0; }, "True for a web minefield.");
    HK_FIELD(c, "radius", Radius, "The radius: the square root of the units.");
    ValueSemantics(c, {});
}

std::string Describe(const Wormhole& r) {
    const WormholeRecord& w = Of(r).Record;
    return ": (" + std::to_string(w.X1) + ", " + std::to_string(w.Y1) + ") to (" +
           std::to_string(w.X2) + ", " + std::to_string(w.Y2) + "), mass " + std::to_string(w.Mass);
}

void BindWormhole(py::module_& m) {
    auto c = RecordClass<KIND_WORMHOLE>(
        m, "Wormhole",
        "A wormhole of wormhole.txt (read only when AllowWormholes is on); numbered from 0 in "
        "the order of the file.",
        Describe);
    HK_FIELD(c, "x1", Record.X1, "First end, x.");
    HK_FIELD(c, "y1", Record.Y1, "First end, y.");
    HK_FIELD(c, "x2", Record.X2, "Second end, x.");
    HK_FIELD(c, "y2", Record.Y2, "Second end, y.");
    HK_FIELD(c, "mass", Record.Mass, "Mass (signed, never 0).");
    c.def_property_readonly(
        "stability", [](const Wormhole& r) { return static_cast<double>(Of(r).Record.Stability); },
        "Stability, 0 to 100.");
    HK_FIELD(c, "x3", Record.X3, "Second pair, first end, x.");
    HK_FIELD(c, "y3", Record.Y3, "Second pair, first end, y.");
    HK_FIELD(c, "x4", Record.X4, "Second pair, second end, x.");
    HK_FIELD(c, "y4", Record.Y4, "Second pair, second end, y.");
    HK_FIELD(c, "stability_class", StabilityClass, "The kit's stability class, 0 to 5.");
    ValueSemantics(c, {});
}

std::string Describe(const Race& r) {
    return " " + py::repr(Utf8(Of(r).Adjective)).cast<std::string>();
}

void BindSpecifications(py::module_& m) {
    auto race = RecordClass<KIND_RACE>(
        m, "Race", "A race: its names from race.nm and its hulls from truehull.dat.", Describe);
    // The names as the kit shows them (a blank one as "NoName"), set through
    // race.nm's declaration.
    const RecordKind& raceNames = KindNamed("race_name");
    struct Shown {
        const char* Field;
        std::string RaceCopy::*Text;
    };
    static const Shown shown[] = {{"long_name", &RaceCopy::LongName},
                                  {"short_name", &RaceCopy::ShortName},
                                  {"adjective", &RaceCopy::Adjective}};
    for (const Shown& name : shown) {
        const auto field =
            static_cast<uint16_t>(FieldIndex(&raceNames, FindField(&raceNames, name.Field)));
        race.def_property(
            name.Field, [&name](const Race& r) { return Utf8(Of(r).*name.Text); },
            [&raceNames, &name, field](const Race& r, const py::object& value) {
                if (Utf8(Of(r).*name.Text).equal(value)) return;
                AssignField(*r.Game, raceNames, field, r.Id, &r.Game->Races[At(r.Id)].Names, value);
                ShowRaceNames(*r.Game, static_cast<uint16_t>(r.Id));
            },
            raceNames.Fields[field].Description);
    }
    DeclaredFields(race, "true_hull");

    auto hull = RecordClass<KIND_HULL>(
        m, "Hull", "A hull of hullspec.dat.", +[](const Hull& r) {
            return " " + Quoted(FieldText(Of(r).Name, sizeof Of(r).Name)) + ": tech " +
                   std::to_string(Of(r).TechLevel);
        });
    DeclaredFields(hull, "hull");

    auto engine = RecordClass<KIND_ENGINE>(
        m, "Engine", "An engine of engspec.dat.", +[](const Engine& r) {
            return " " + Quoted(FieldText(Of(r).Name, sizeof Of(r).Name)) + ": tech " +
                   std::to_string(Of(r).TechLevel);
        });
    DeclaredFields(engine, "engine");

    auto beam = RecordClass<KIND_BEAM>(
        m, "Beam", "A beam weapon of beamspec.dat.", +[](const Beam& r) {
            return " " + Quoted(FieldText(Of(r).Name, sizeof Of(r).Name)) + ": tech " +
                   std::to_string(Of(r).TechLevel);
        });
    DeclaredFields(beam, "beam");

    auto torpedo = RecordClass<KIND_TORPEDO>(
        m, "Torpedo", "A torpedo system of torpspec.dat.", +[](const Torpedo& r) {
            return " " + Quoted(FieldText(Of(r).Name, sizeof Of(r).Name)) + ": tech " +
                   std::to_string(Of(r).TechLevel);
        });
    DeclaredFields(torpedo, "torpedo");

    auto where = RecordClass<KIND_COORDINATES>(
        m, "PlanetCoordinates", "A planet's entry of xyplan.dat.", +[](const Coordinates& r) {
            return ": (" + std::to_string(Of(r).X) + ", " + std::to_string(Of(r).Y) + ")";
        });
    DeclaredFields(where, "planet_location");

    auto functions = RecordClass<KIND_HULL_FUNCTIONS>(
        m, "HullFunctions",
        "The hull functions of one hull (hullfunc.txt, or the built-in defaults): a mapping\n"
        "from HullFunction to the player mask (bit p set: player p has the function).",
        +[](const HullFunctions& r) {
            std::string names;
            for (uint16_t f = 0; f < HullFunctionCount; ++f)
                if (Of(r)[f]) names += std::string(names.empty() ? "" : ", ") + HullFunctionName(f);
            return ": " + (names.empty() ? std::string("none") : names);
        });
    functions.def(
        "__getitem__",
        [](const HullFunctions& r, const py::object& key) {
            return Of(r)[static_cast<size_t>(FunctionKey(key))];
        },
        py::arg("function"), "The player mask of a HullFunction; KeyError for anything else.");
    functions.def(
        "get",
        [](const HullFunctions& r, const py::object& key, const py::object& otherwise) {
            int f = FunctionOrNone(key);
            return f < 0 ? otherwise : py::int_(Of(r)[static_cast<size_t>(f)]);
        },
        py::arg("function"), py::arg("default") = py::none(),
        "The player mask of a HullFunction, or `default` for anything else.");
    functions.def(
        "__contains__",
        [](const HullFunctions&, const py::object& key) { return FunctionOrNone(key) >= 0; },
        "True for every HullFunction (and its number).");
    functions.def(
        "__len__", [](const HullFunctions&) { return HullFunctionCount; },
        "Always 20, one mask per HullFunction.");
    functions.def(
        "__iter__",
        [](const HullFunctions&) {
            py::list all;
            for (uint16_t f = 0; f < HullFunctionCount; ++f)
                all.append(EnumMember("HullFunction", f));
            return py::iter(all);
        },
        "Every HullFunction, in order.");
    functions.def(
        "keys",
        [](const HullFunctions&) {
            py::list all;
            for (uint16_t f = 0; f < HullFunctionCount; ++f)
                all.append(EnumMember("HullFunction", f));
            return all;
        },
        "Every HullFunction, in order.");
    functions.def(
        "values", [](const HullFunctions& r) { return py::list(Tuple(Of(r))); },
        "The player masks, in HullFunction order.");
    functions.def(
        "items",
        [](const HullFunctions& r) {
            py::list all;
            for (uint16_t f = 0; f < HullFunctionCount; ++f)
                all.append(py::make_tuple(EnumMember("HullFunction", f), Of(r)[f]));
            return all;
        },
        "(HullFunction, mask) pairs for every function.");
    functions.def(
        "players",
        [](const HullFunctions& r, const py::object& key) {
            return Players(Of(r)[static_cast<size_t>(FunctionKey(key))]);
        },
        py::arg("function"), "The players whose bit is set in a HullFunction's mask, in order.");
    functions.def_property_readonly(
        "masks", [](const HullFunctions& r) { return Tuple(Of(r)); },
        "The 20 player masks, indexed by HullFunction.");
    functions.def_property_readonly(
        "functions",
        [](const HullFunctions& r) {
            py::list any;
            for (uint16_t f = 0; f < HullFunctionCount; ++f)
                if (Of(r)[f]) any.append(EnumMember("HullFunction", f));
            return py::frozenset(any);
        },
        "The functions some player has on this hull.");

    ValueSemantics(race, {});
    ValueSemantics(hull, {});
    ValueSemantics(engine, {});
    ValueSemantics(beam, {});
    ValueSemantics(torpedo, {});
    ValueSemantics(where, {});
    ValueSemantics(functions, {});
    AMapping(functions);
}

void BindHostFiles(py::module_& m) {
    py::class_<GameHeaderView> header(
        m, "GameHeader",
        "gen.hst: the players taking part. Passwords are never shown, only whether a player "
        "has one of their own.",
        MadeByTheModule());
    DeclaredFields(header, "game_header");
    header
        .def_property_readonly(
            "has_password",
            [](const GameHeaderView& v) {
                py::tuple t(MaxPlayers);
                for (size_t p = 1; p <= MaxPlayers; ++p)
                    t[p - 1] = py::bool_(v.Game->HasPassword[p] != 0);
                return t;
            },
            "Per player 1 to 11: True when the player takes part and has a password other than "
            "empty or the default.")
        .def_property_readonly(
            "active_players",
            [](const GameHeaderView& v) {
                py::list players;
                for (int p = 1; p <= MaxPlayers; ++p)
                    if (v.Game->PlayerActive[At(p)]) players.append(p);
                return py::tuple(players);
            },
            "The players taking part, in order.")
        .def_property_readonly(
            "players_with_password",
            [](const GameHeaderView& v) {
                py::list players;
                for (int p = 1; p <= MaxPlayers; ++p)
                    if (v.Game->HasPassword[At(p)]) players.append(p);
                return py::tuple(players);
            },
            "The players whose has_password is True, in order.")
        .def("__repr__",
             [](const GameHeaderView& v) {
                 std::string players;
                 // Appended piece by piece: with LTO, g++ 12 warns of an overflow
                 // that cannot happen in `", " + std::to_string(p)`.
                 for (size_t p = 1; p <= MaxPlayers; ++p) {
                     if (!v.Game->Header.PlayerActive[p - 1]) continue;
                     if (!players.empty()) players += ", ";
                     players += std::to_string(p);
                 }
                 return "<GameHeader: players " +
                        (players.empty() ? std::string("none") : players) + ">";
             })
        .def("__reduce__",
             [](const GameHeaderView& v) { return ReduceFromGame(v.Game, "GameHeader"); });
    ValueSemantics(header, {});
    RegisterRestore("GameHeader", [](const py::object& game, const py::tuple&) {
        return py::cast(GameHeaderView{GameOf(game)});
    });

    py::class_<TurnHeaderView> turn(m, "TurnHeader", "nextturn.hst: the last host run.",
                                    MadeByTheModule());
    DeclaredFields(turn, "turn_header");
    turn.def("__repr__",
             [](const TurnHeaderView& v) {
                 return "<TurnHeader: turn " + std::to_string(v.Game->Turn->TurnNumber) + ", " +
                        FieldText(v.Game->Turn->Timestamp, sizeof v.Game->Turn->Timestamp) + ">";
             })
        .def("__reduce__",
             [](const TurnHeaderView& v) { return ReduceFromGame(v.Game, "TurnHeader"); });
    ValueSemantics(turn, {});
    RegisterRestore("TurnHeader", [](const py::object& game, const py::tuple&) {
        GameRef g = GameOf(game);
        if (!g->Turn) throw py::value_error(NoFile(LOAD_STEP_NEXTTURN));
        return py::cast(TurnHeaderView{g});
    });

    auto entry = RecordClass<KIND_QUEUE_ENTRY>(
        m, "BuildQueueEntry", "A starbase build order waiting in the queue of auxdata.hst.",
        +[](const QueueEntry& r) {
            return ": planet " + std::to_string(Of(r).PlanetId) + ", owner " +
                   std::to_string(Of(r).Owner) + ", " + std::to_string(Of(r).Points) + " points";
        });
    DeclaredFields(entry, "build_queue_entry");
    ValueSemantics(entry, {});

    auto remote = RecordClass<KIND_REMOTE_CONTROL>(
        m, "RemoteControl", "The remote-control state of one ship (0 to 500) in auxdata.hst.",
        +[](const RemoteControl& r) {
            return ": controller " + std::to_string(Of(r).Controller) + ", owner " +
                   std::to_string(Of(r).Owner) + (Of(r).Forbidden ? ", forbidden" : "");
        });
    HK_FIELD(remote, "controller", Controller, "The controlling player; 0: none.");
    HK_FIELD(remote, "owner", Owner, "The real owner while under control; 0: none.");
    remote.def_property_readonly(
        "forbidden", [](const RemoteControl& r) { return Of(r).Forbidden != 0; },
        "True when the real owner has forbidden remote control.");
    ValueSemantics(remote, {});

    py::class_<AuxDataView> aux(
        m, "AuxData", "auxdata.hst: alliances, remote control and the starbase build queue.",
        MadeByTheModule());
    aux.def_property_readonly(
           "major_version", [](const AuxDataView& v) { return v.Game->Aux->MajorVersion; },
           "The file's major version.")
        .def_property_readonly(
            "minor_version", [](const AuxDataView& v) { return v.Game->Aux->MinorVersion; },
            "The file's minor version.")
        .def_property_readonly(
            "turn_number", [](const AuxDataView& v) { return v.Game->Aux->TurnNumber; },
            "The turn the file belongs to.")
        .def_property_readonly(
            "turn", [](const AuxDataView& v) { return TurnHeaderView{v.Game}; },
            "The turn header the file was accepted for (it names that turn).")
        .def_property_readonly(
            "header_extra", [](const AuxDataView& v) { return Tuple(v.Game->Aux->HeaderExtra); },
            "16 bytes after the turn, kept as read.")
        .def_property_readonly(
            "ship_bytes", [](const AuxDataView& v) { return Tuple(v.Game->Aux->ShipBytes); },
            "One byte per ship 0 to 500, kept as read.")
        .def_property_readonly(
            "ship_status", [](const AuxDataView& v) { return Tuple(v.Game->Aux->ShipStatus); },
            "One word per ship 0 to 500 as stored (bit 15: cloaked).")
        .def_property_readonly(
            "long_table", [](const AuxDataView& v) { return Tuple(v.Game->Aux->LongTable); },
            "13 values kept as read.")
        .def_property_readonly(
            "remote_control_words",
            [](const AuxDataView& v) { return Tuple(v.Game->Aux->RemoteControlWords); },
            "The stored word per ship 0 to 500: the controller, bit 15 forbidden (remote_control "
            "reads them).")
        .def_property_readonly(
            "remote_owner_words",
            [](const AuxDataView& v) { return Tuple(v.Game->Aux->RemoteOwnerWords); },
            "The stored word per ship 0 to 500: the real owner while controlled.")
        .def_property_readonly(
            "alliance_matrix",
            [](const AuxDataView& v) {
                py::tuple rows(kAuxPlayers);
                for (size_t a = 0; a < kAuxPlayers; ++a) rows[a] = Tuple(v.Game->Aux->Alliances[a]);
                return rows;
            },
            "13 rows of 13 relation words, players 0 to 12: [a][b] is what a offers b.")
        .def_property_readonly(
            "build_queue", [](const AuxDataView& v) { return Table<KIND_QUEUE_ENTRY>{v.Game}; },
            "The queued build orders, numbered from 0 in queue order.")
        .def_property_readonly(
            "remote_control",
            [](const AuxDataView& v) { return Table<KIND_REMOTE_CONTROL>{v.Game}; },
            "Remote-control entries by ship 0 to 500; ships without any are left out.")
        .def("__repr__",
             [](const AuxDataView& v) {
                 const AuxCopy& a = *v.Game->Aux;
                 return "<AuxData " + std::to_string(a.MajorVersion) + "." +
                        std::to_string(a.MinorVersion) + ": turn " + std::to_string(a.TurnNumber) +
                        ", " + std::to_string(a.Queue.size()) + " queued builds>";
             })
        .def("__reduce__", [](const AuxDataView& v) { return ReduceFromGame(v.Game, "AuxData"); });
    // Its value holds its two families, which have no hash.
    ValueSemantics(aux, {}, false);
    RegisterRestore("AuxData", [](const py::object& game, const py::tuple&) {
        GameRef g = GameOf(game);
        if (!g->Aux) throw py::value_error(NoFile(LOAD_STEP_AUXDATA));
        return py::cast(AuxDataView{g});
    });
}

// ---- Configuration ---------------------------------------------------------

const ConfigParameter* FindParameter(const std::string& name) {
    for (const ConfigParameter& row : ConfigParameterTable)
        if (name == row.Name) return &row;
    return nullptr;
}

const ConfigParameter& Parameter(const py::object& key) {
    // The type is tested before the cast to std::string, which would otherwise fail with a
    // different exception. A key of the wrong type is thus just another unknown name, as in a
    // dict.
    if (!py::isinstance<py::str>(key)) throw py::key_error("parameter names are texts");
    const ConfigParameter* row = FindParameter(key.cast<std::string>());
    if (!row) {
        // Setting the error with the key object itself makes the exception carry the original key
        // as its argument, the way a Python dict does. error_already_set then takes over the
        // pending error and carries it through the C++ frames.
        PyErr_SetObject(PyExc_KeyError, key.ptr());
        throw py::error_already_set();
    }
    return *row;
}

py::object Element(const ConfigParameter& row, const unsigned char* field, size_t element) {
    switch (row.Type) {
        case CONFIG_UINT8: return py::int_(field[element]);
        case CONFIG_UINT16:
        case CONFIG_SCORING: {
            uint16_t v;
            memcpy(&v, field + 2 * element, sizeof v);
            return py::int_(v);
        }
        case CONFIG_INT16: {
            int16_t v;
            memcpy(&v, field + 2 * element, sizeof v);
            return py::int_(v);
        }
        case CONFIG_BOOL: {
            int32_t v;
            memcpy(&v, field + 4 * element, sizeof v);
            return py::bool_(v != 0);
        }
        default: {
            int32_t v;
            memcpy(&v, field + 4 * element, sizeof v);
            return py::int_(v);
        }
    }
}

// The index is the distance from the start of the table, so the argument has to be a reference to
// a row inside ConfigParameterTable. A copy of a row would give a meaningless number.
// FindParameter and Parameter return pointers and references into the table for this reason.
size_t RowIndex(const ConfigParameter& row) {
    return static_cast<size_t>(&row - ConfigParameterTable.data());
}

py::object Value(const GameData& g, const ConfigParameter& row) {
    const unsigned char* field = reinterpret_cast<const unsigned char*>(g.Config.get()) + row.Field;
    if (row.Type == CONFIG_STRING) {
        const char* text = reinterpret_cast<const char*>(field);
        return py::str(FieldText(text, strnlen(text, row.Count)));
    }
    const std::vector<std::string>& names = g.ConfigNames[RowIndex(row)];
    auto element = [&](size_t e) -> py::object {
        if (!names.empty()) return Utf8(names[e]);
        return Element(row, field, e);
    };
    if (row.Count == 1) return element(0);
    py::tuple values(row.Count);
    for (size_t e = 0; e < row.Count; ++e) values[e] = element(e);
    return values;
}

void BindConfig(py::module_& m) {
    py::class_<ConfigParameter> parameter(
        m, "ConfigParameter", "How the kit reads one parameter of pconfig.src.", MadeByTheModule());
    parameter
        .def_property_readonly(
            "name", [](const ConfigParameter& p) { return p.Name; },
            "The name as pconfig.src writes it.")
        .def_property_readonly(
            "type", [](const ConfigParameter& p) { return EnumMember("ConfigType", p.Type); },
            "The value type, a ConfigType.")
        .def_property_readonly(
            "count", [](const ConfigParameter& p) { return p.Count; },
            "Number of values (the field size for a STRING).")
        .def_property_readonly(
            "default", [](const ConfigParameter& p) { return p.DefaultText; },
            "The default, in the file's syntax.")
        .def_property_readonly(
            "minimum", [](const ConfigParameter& p) { return p.Minimum; },
            "Smallest value of a number type.")
        .def_property_readonly(
            "maximum", [](const ConfigParameter& p) { return p.Maximum; },
            "Largest value of a number type.")
        .def("__repr__",
             [](const ConfigParameter& p) {
                 return "<ConfigParameter " + std::string(p.Name) + ": " +
                        EnumMember("ConfigType", p.Type).attr("name").cast<std::string>() + " x " +
                        std::to_string(p.Count) + ", default " + Quoted(p.DefaultText) + ">";
             })
        .def("__reduce__", [](const ConfigParameter& p) {
            return ReduceValue("ConfigParameter", py::make_tuple(p.Name));
        });
    ValueSemantics(parameter, {});
    RegisterRestore("ConfigParameter", [](const py::object&, const py::tuple& args) {
        if (args.size() != 1) throw py::type_error("a ConfigParameter takes its name");
        return py::cast(Parameter(args[0]), py::return_value_policy::copy);
    });

    py::class_<ConfigView> c(
        m, "Config",
        "The host configuration (pconfig.src with every default filled in): a mapping from\n"
        "the parameter name, as pconfig.src writes it, to its value. Booleans are bool,\n"
        "texts str, numbers int; a parameter of several values is a tuple (per-player\n"
        "parameters hold players 1 to 11, index 0 is player 1).",
        MadeByTheModule());
    c.def(
         "__getitem__",
         [](const ConfigView& v, const py::object& key) { return Value(*v.Game, Parameter(key)); },
         py::arg("name"), "The parameter's value; KeyError for an unknown name.")
        .def(
            "get",
            [](const ConfigView& v, const py::object& key,
               const py::object& otherwise) -> py::object {
                if (!py::isinstance<py::str>(key)) return otherwise;
                const ConfigParameter* row = FindParameter(key.cast<std::string>());
                return row ? Value(*v.Game, *row) : otherwise;
            },
            py::arg("name"), py::arg("default") = py::none(),
            "The parameter's value, or `default` for an unknown name.")
        .def(
            "__contains__",
            [](const ConfigView&, const py::object& key) {
                return py::isinstance<py::str>(key) && FindParameter(key.cast<std::string>());
            },
            "True for a parameter the kit knows.")
        .def(
            "__len__", [](const ConfigView&) { return ConfigParameterCount; },
            "The number of parameters.")
        .def(
            "__iter__",
            [](const ConfigView&) {
                py::list names;
                for (const ConfigParameter& row : ConfigParameterTable) names.append(row.Name);
                return py::iter(names);
            },
            "The parameter names, in the kit's order.")
        .def(
            "keys",
            [](const ConfigView&) {
                py::list names;
                for (const ConfigParameter& row : ConfigParameterTable) names.append(row.Name);
                return names;
            },
            "The parameter names, in the kit's order.")
        .def(
            "values",
            [](const ConfigView& v) {
                py::list values;
                for (const ConfigParameter& row : ConfigParameterTable)
                    values.append(Value(*v.Game, row));
                return values;
            },
            "The values, in the kit's order.")
        .def(
            "items",
            [](const ConfigView& v) {
                py::list items;
                for (const ConfigParameter& row : ConfigParameterTable)
                    items.append(py::make_tuple(row.Name, Value(*v.Game, row)));
                return items;
            },
            "(name, value) pairs, in the kit's order.")
        .def(
            "is_set",
            [](const ConfigView& v, const py::object& key) {
                return v.Game->ConfigSet[RowIndex(Parameter(key))] != 0;
            },
            py::arg("name"),
            "True when pconfig.src assigned the parameter (else its default holds).")
        .def(
            "parameter", [](const ConfigView&, const py::object& key) { return Parameter(key); },
            py::return_value_policy::copy, py::arg("name"),
            "How the kit reads the parameter: a ConfigParameter.")
        .def(
            "__eq__",
            [](const ConfigView& v, const py::object& other) -> py::object {
                if (!py::isinstance<ConfigView>(other))
                    return py::reinterpret_borrow<py::object>(Py_NotImplemented);
                const ConfigView& w = other.cast<const ConfigView&>();
                for (const ConfigParameter& row : ConfigParameterTable)
                    if (!Value(*v.Game, row).equal(Value(*w.Game, row))) return py::bool_(false);
                return py::bool_(true);
            },
            py::arg("other"), "Equal when every parameter has the same value.")
        .def("__reduce__", [](const ConfigView& v) { return ReduceFromGame(v.Game, "Config"); })
        .def("__repr__", [](const ConfigView& v) {
            int set = 0;
            for (int s : v.Game->ConfigSet) set += s != 0;
            return "<Config: " + std::to_string(ConfigParameterCount) + " parameters, " +
                   std::to_string(set) + " set in pconfig.src>";
        });
    c.attr("__hash__") = py::none();
    ImmutableCopies(c);
    AMapping(c);
    RegisterRestore("Config", [](const py::object& game, const py::tuple&) {
        return py::cast(ConfigView{GameOf(game)});
    });
}

// ---- Scores ----------------------------------------------------------------

const ScoreTally& TallyOf(const GameRef& g, bool squared) {
    return squared ? g->TallySquared : g->Tally;
}

int PlayerOf(const py::handle& key) {
    long long player = IndexOf(key);
    if (player < 1 || player > kScoreRaces)
        throw py::index_error("player " + std::to_string(player) +
                              " out of range: the players are 1 to " + std::to_string(kScoreRaces));
    return static_cast<int>(player);
}

// The race player `player` plays: its row is that race's.
int RaceOfRow(const RaceScoreView& v) { return v.Game->PlayerRace[At(v.Player)]; }

std::string Adjective(const GameData& g, int race) {
    return race >= 1 && race <= MaxPlayers ? g.Races[At(race)].Adjective : std::string();
}

void BindScores(py::module_& m) {
    py::class_<TallyLeftOut> left(
        m, "LeftOutShip", "A ship the score table has no place for, and why.", MadeByTheModule());
    left.def_readonly("ship", &TallyLeftOut::Ship, "The ship's number.")
        .def_property_readonly(
            "verdict", [](const TallyLeftOut& l) { return EnumMember("TallyVerdict", l.Verdict); },
            "Why it was left out: a TallyVerdict.")
        .def_property_readonly(
            "reason", [](const TallyLeftOut& l) { return TallyVerdictText(l.Verdict); },
            "The reason in the words of navrank's warning (\"owner\", \"hull\", ...).")
        .def_readonly("value", &TallyLeftOut::Value, "The owner, hull or tech level at fault.")
        .def("__repr__",
             [](const TallyLeftOut& l) {
                 return "<LeftOutShip " + std::to_string(l.Ship) + ": " +
                        TallyVerdictText(l.Verdict) + " " + std::to_string(l.Value) + ">";
             })
        .def("__reduce__", [](const TallyLeftOut& l) {
            return ReduceValue("LeftOutShip",
                               py::make_tuple(l.Ship, static_cast<int>(l.Verdict), l.Value));
        });
    ValueSemantics(left, {});
    RegisterRestore("LeftOutShip", [](const py::object&, const py::tuple& a) {
        if (a.size() != 3) throw py::type_error("a LeftOutShip takes 3 values");
        TallyLeftOut l;
        l.Ship = a[0].cast<uint16_t>();
        // Through the enum, which refuses a verdict there is none of.
        l.Verdict =
            static_cast<TallyVerdict>(EnumMember("TallyVerdict", a[1].cast<long>()).cast<int>());
        l.Value = a[2].cast<unsigned long>();
        return py::cast(l);
    });

    py::class_<RaceScoreView> row(
        m, "RaceScore",
        "One player's row of the score table: the ships the player owns, and the race the\n"
        "player plays (PlayerRace). navrank labels row p with race p's adjective instead\n"
        "(navrank_label); the two differ when a player plays another race's number.",
        MadeByTheModule());
    row.def_property_readonly(
           "player", [](const RaceScoreView& v) { return v.Player; },
           "The player (the ships' owner) the row counts.")
        .def_property_readonly(
            "race", [](const RaceScoreView& v) { return RaceOfRow(v); },
            "The race the player plays (PlayerRace).")
        .def_property_readonly(
            "adjective",
            [](const RaceScoreView& v) { return Utf8(Adjective(*v.Game, RaceOfRow(v))); },
            "The adjective of the race the player plays.")
        .def_property_readonly(
            "navrank_label",
            [](const RaceScoreView& v) { return Utf8(Adjective(*v.Game, v.Player)); },
            "The row's label in navrank's table: race `player`'s adjective, whatever race the "
            "player plays.")
        .def_property_readonly(
            "ships",
            [](const RaceScoreView& v) {
                return TallyOf(v.Game, v.Squared).ShipCount[At(v.Player)][0];
            },
            "Ships counted.")
        .def_property_readonly(
            "score",
            [](const RaceScoreView& v) {
                return TallyOf(v.Game, v.Squared).RaceScore[At(v.Player)];
            },
            "The score.")
        .def_property_readonly(
            "ship_counts",
            [](const RaceScoreView& v) {
                return Tuple(TallyOf(v.Game, v.Squared).ShipCount[At(v.Player)]);
            },
            "11 counts: [0] every ship counted, [t] ships of hull tech level t (1 to 10).")
        .def("__repr__",
             [](const RaceScoreView& v) {
                 const ScoreTally& t = TallyOf(v.Game, v.Squared);
                 return "<RaceScore " + std::to_string(v.Player) + ": race " +
                        std::to_string(RaceOfRow(v)) + " " +
                        py::repr(Utf8(Adjective(*v.Game, RaceOfRow(v)))).cast<std::string>() +
                        ", " + std::to_string(t.ShipCount[At(v.Player)][0]) + " ships, score " +
                        std::to_string(t.RaceScore[At(v.Player)]) + ">";
             })
        .def("__reduce__", [](const RaceScoreView& v) {
            return ReduceFromGame(v.Game, "RaceScore", py::make_tuple(v.Squared, v.Player));
        });
    ValueSemantics(row, {});
    RegisterRestore("RaceScore", [](const py::object& game, const py::tuple& a) {
        if (a.size() != 2) throw py::type_error("a RaceScore takes alt and its player");
        return py::cast(RaceScoreView{GameOf(game), a[0].cast<bool>(), PlayerOf(a[1])});
    });

    py::class_<ScoresView> c(
        m, "Scores",
        "The score table of navrank: every player's ships by hull tech level and the score.\n"
        "Indexed by player 1 to 11; iterating gives the rows of players with ships counted,\n"
        "the rows of navrank's table.",
        MadeByTheModule());
    c.def_property_readonly(
         "alt", [](const ScoresView& v) { return v.Squared; },
         "True when the scores sum squared tech levels (navrank -a).")
        .def(
            "__getitem__",
            [](const ScoresView& v, const py::object& key) {
                return RaceScoreView{v.Game, v.Squared, PlayerOf(key)};
            },
            py::arg("player"), "The player's row; IndexError outside 1 to 11.")
        .def(
            "__iter__",
            [](const ScoresView& v) {
                py::list rows;
                const ScoreTally& t = TallyOf(v.Game, v.Squared);
                for (int p = 1; p <= kScoreRaces; ++p)
                    if (t.ShipCount[At(p)][0]) rows.append(RaceScoreView{v.Game, v.Squared, p});
                return py::iter(rows);
            },
            "The rows of players with ships counted, by player.")
        .def(
            "__len__",
            [](const ScoresView& v) {
                int rows = 0;
                for (int p = 1; p <= kScoreRaces; ++p)
                    rows += TallyOf(v.Game, v.Squared).ShipCount[At(p)][0] != 0;
                return rows;
            },
            "The number of players with ships counted.")
        .def_property_readonly(
            "total_counts",
            [](const ScoresView& v) { return Tuple(TallyOf(v.Game, v.Squared).ShipCount[0]); },
            "The totals row: [0] every ship counted, [t] ships of tech level t.")
        .def_property_readonly(
            "left_out", [](const ScoresView& v) { return TallyOf(v.Game, v.Squared).LeftOut; },
            "How many ships in use the table has no place for.")
        .def_property_readonly(
            "left_out_ships",
            [](const ScoresView& v) {
                const ScoreTally& t = TallyOf(v.Game, v.Squared);
                py::list ships;
                for (unsigned i = 0; i < t.LeftOut && i < kTallyLeftOutKept; ++i)
                    ships.append(t.LeftOutShips[i]);
                return ships;
            },
            "The first ten of them (LeftOutShip), by number.")
        .def(
            "__eq__",
            [](const ScoresView& v, const py::object& other) -> py::object {
                if (!py::isinstance<ScoresView>(other))
                    return py::reinterpret_borrow<py::object>(Py_NotImplemented);
                const ScoresView& w = other.cast<const ScoresView&>();
                if (v.Squared != w.Squared) return py::bool_(false);
                py::object a = py::cast(v), b = py::cast(w);
                for (const char* member : {"total_counts", "left_out", "left_out_ships"})
                    if (!a.attr(member).equal(b.attr(member))) return py::bool_(false);
                for (int p = 1; p <= kScoreRaces; ++p)
                    if (!py::cast(RaceScoreView{v.Game, v.Squared, p})
                             .equal(py::cast(RaceScoreView{w.Game, w.Squared, p})))
                        return py::bool_(false);
                return py::bool_(true);
            },
            py::arg("other"),
            "Equal when alt, every player's row, the totals and the ships left "
            "out are.")
        .def("__reduce__",
             [](const ScoresView& v) {
                 return ReduceFromGame(v.Game, "Scores", py::make_tuple(v.Squared));
             })
        .def("__repr__", [](const ScoresView& v) {
            const ScoreTally& t = TallyOf(v.Game, v.Squared);
            return std::string("<Scores") + (v.Squared ? " (squared tech levels)" : "") + ": " +
                   std::to_string(t.ShipCount[0][0]) + " ships counted, " +
                   std::to_string(t.LeftOut) + " left out>";
        });
    c.attr("__hash__") = py::none();
    ImmutableCopies(c);
    RegisterRestore("Scores", [](const py::object& game, const py::tuple& a) {
        if (a.size() != 1) throw py::type_error("Scores take alt");
        return py::cast(ScoresView{GameOf(game), a[0].cast<bool>()});
    });
}

}  // namespace

py::str Utf8(const std::string& cp437) {
    // Characters outside ASCII take more than one byte in UTF-8, so the buffer is sized by
    // Cp437Utf8Size and not by the length of the input. It starts filled with NULs, which the
    // trimming below relies on.
    std::string out(Cp437Utf8Size(cp437.size()), '\0');
    Cp437ToUtf8(cp437.data(), cp437.size(), out.data(), out.size());
    // Cuts the buffer down to the text that was written. c_str() guarantees a final NUL, so strlen
    // stays inside the string even when the buffer is full. Text after a NUL in the input would be
    // cut off as well.
    out.resize(strlen(out.c_str()));
    return py::str(out);
}

py::str SystemText(const std::string& bytes) {
    // os.fsdecode applies Python's file system encoding and its error handler, so paths and
    // similar texts come out the way Python's own file functions give them. On POSIX systems bytes
    // that do not decode survive as surrogates instead of raising.
    return py::module_::import("os").attr("fsdecode")(py::bytes(bytes));
}

long long IndexOf(const py::handle& key) {
    if (!PyIndex_Check(key.ptr())) throw py::type_error("numbers are integers");
    py::object number = py::reinterpret_steal<py::object>(PyNumber_Index(key.ptr()));
    if (!number) throw py::error_already_set();
    int overflow = 0;
    long long value = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    if (overflow)
        throw py::index_error("number " + py::str(number).cast<std::string>() + " out of range");
    return value;
}

int16_t Coordinate(const Int& value, const char* what) {
    return static_cast<int16_t>(InRange<py::value_error>(value, INT16_MIN, INT16_MAX, what));
}

void BindRecords(py::module_& m) {
    // Record classes are registered first and the tables that hand them out afterwards. pybind11
    // looks a type up when it converts a value, so all of them must be in place before Python
    // reads from a game.
    BindShip(m);
    BindPlanet(m);
    BindStarbase(m);
    BindMinefield(m);
    BindWormhole(m);
    BindSpecifications(m);
    BindHostFiles(m);
    BindConfig(m);
    BindScores(m);
    // The name passed to each table is a string literal, as BindTable keeps the pointer for the
    // repr. The numbers in these texts are written by hand, while the checks use the limits in
    // Traits, so a changed limit has to be changed here too.
    BindTable<KIND_SHIP>(m, "Ships", "The ships in use, by number 1 to 500.");
    BindTable<KIND_PLANET>(m, "Planets", "The planets present, by number 1 to 500.");
    BindTable<KIND_STARBASE>(m, "Starbases", "The starbases present, by planet number 1 to 500.");
    BindTable<KIND_MINEFIELD>(m, "Minefields", "The minefields present, by number 1 to 500.");
    BindTable<KIND_WORMHOLE>(m, "Wormholes", "The wormholes, numbered from 0 in file order.");
    BindTable<KIND_RACE>(m, "Races", "The races 1 to 11.");
    BindTable<KIND_HULL>(m, "Hulls", "The hulls 1 to 105.");
    BindTable<KIND_ENGINE>(m, "Engines", "The engines 1 to 9.");
    BindTable<KIND_BEAM>(m, "Beams", "The beams 1 to 10.");
    BindTable<KIND_TORPEDO>(m, "Torpedoes", "The torpedo systems 1 to 10.");
    BindTable<KIND_COORDINATES>(m, "PlanetCoordinateTable",
                                "xyplan.dat: every planet's position, 1 to 500.");
    // No record class belongs to this table, since its items are plain texts.
    BindTable<KIND_PLANET_NAME>(m, "PlanetNames", "planet.nm: every planet's name, 1 to 500.");
    BindTable<KIND_HULL_FUNCTIONS>(m, "HullFunctionTable", "The hull functions of hulls 1 to 105.");
    BindTable<KIND_QUEUE_ENTRY>(m, "BuildQueue", "The queued build orders, from 0.");
    BindTable<KIND_REMOTE_CONTROL>(m, "RemoteControlTable",
                                   "Remote-control entries by ship 0 to 500.");
}

}  // namespace hkpy
