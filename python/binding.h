// What the two halves of the module share: the handles Python holds on a
// copied game (a record is the game and its number), the module's enums and
// the value protocol every class follows.
#pragma once

#include <pybind11/pybind11.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "kit/data/records.h"
#include "python/snapshot.h"

namespace hkpy {

namespace py = pybind11;

// The record families that Python sees as objects of their own.
enum Kind : int {
    KIND_SHIP,
    KIND_PLANET,
    KIND_STARBASE,
    KIND_MINEFIELD,
    KIND_WORMHOLE,
    KIND_RACE,
    KIND_HULL,
    KIND_ENGINE,
    KIND_BEAM,
    KIND_TORPEDO,
    KIND_COORDINATES,
    KIND_PLANET_NAME,
    KIND_HULL_FUNCTIONS,
    KIND_QUEUE_ENTRY,
    KIND_REMOTE_CONTROL,
};

// One record: its game (kept alive as long as the record is) and its number.
template <int K>
struct Record {
    GameRef Game;
    int Id;
};

// A family of records of one game, indexed by the kit's numbers.
template <int K>
struct Table {
    GameRef Game;
};

// The game-wide records.
struct GameHeaderView {
    GameRef Game;
};
struct TurnHeaderView {
    GameRef Game;
};
struct AuxDataView {
    GameRef Game;
};
struct ConfigView {
    GameRef Game;
};
struct ScoresView {
    GameRef Game;
    bool Squared;
};
struct RaceScoreView {
    GameRef Game;
    bool Squared;
    int Player;
};

// An integer argument of any size, so that a number beyond 64 bits is out of
// range like any other rather than a TypeError. Anything with __index__ is
// taken; `Value` is exact, or LLONG_MIN / LLONG_MAX for a number beyond 64
// bits, which lie outside every range the module takes.
struct Int {
    long long Value = 0;
    py::object Number;  // as given, for messages
};
// A float argument: any real number, an integer too large for a double
// counting as infinite.
struct Real {
    double Value = 0;
};

// Python objects of the module's enums and records.
py::object EnumMember(const char* enumName, long value);
template <int K>
py::object MakeRecord(const GameRef& game, int id) {
    return py::cast(Record<K>{game, id});
}
template <int K>
py::list MakeRecords(const GameRef& game, const std::vector<uint16_t>& ids) {
    py::list out;
    for (uint16_t id : ids) out.append(MakeRecord<K>(game, id));
    return out;
}
// The numbers of a kit list that ends in 0.
inline std::vector<uint16_t> ListOf(const uint16_t* list) {
    std::vector<uint16_t> ids;
    for (; *list; ++list) ids.push_back(*list);
    return ids;
}
// A planet's record, or None for planet 0.
inline py::object OptionalPlanet(const GameRef& game, uint16_t planet) {
    if (!planet) return py::none();
    return MakeRecord<KIND_PLANET>(game, planet);
}

// Code page 437 text as a Python string.
py::str Utf8(const std::string& cp437);
// Bytes the system gave (paths, and the kit's messages, which quote them) as
// a Python string, undecodable bytes kept as os.fsdecode keeps them.
py::str SystemText(const std::string& bytes);

// A Python integer as an index; IndexError when it cannot be one.
long long IndexOf(const py::handle& key);
// `n` when it lies in lo..hi, else the error `Error` naming `what`.
template <class Error>
long long InRange(const Int& n, long long lo, long long hi, const char* what) {
    if (n.Value >= lo && n.Value <= hi) return n.Value;
    throw Error(std::string(what) + " " + py::str(n.Number).cast<std::string>() +
                " out of range: " + std::to_string(lo) + " to " + std::to_string(hi));
}
// A signed 16-bit coordinate or distance; ValueError outside -32768..32767.
int16_t Coordinate(const Int& value, const char* what);

// ---- The value protocol ----------------------------------------------------
// Every class of the module is made by the module alone: Class.__new__ is a
// TypeError, as an object pybind11 has not filled would crash on first use.
py::custom_type_setup MadeByTheModule();
// A read-only value: its value is every property but `links` (members that
// lead to other records), in the order defined. Gives the class `_fields`,
// asdict(), == by value (across games too), a hash agreeing with it (none
// when `hashable` is false: a value holding families) and copies that are
// the object itself, as nothing in it can change.
void ValueSemantics(py::handle cls, std::initializer_list<const char*> links, bool hashable = true);
// Copies of an immutable object are the object itself.
void ImmutableCopies(py::handle cls);
// The Python Game of a copied game: the one a script holds when there is
// one, so that pickling many records of a game stores the game once.
py::object GameObject(const GameRef& game);
// What pickle needs to make the object again: hostkit._hostkit._restore(game,
// name, *args), with `name` a class the module registered by RegisterRestore.
py::tuple ReduceFromGame(const GameRef& game, const char* name,
                         const py::tuple& args = py::tuple());
// The same for a value of its own: _restore(None, name, *args).
py::tuple ReduceValue(const char* name, const py::tuple& args);
// How _restore makes an object of class `name` again from its arguments; the
// game is GameOf(game), a TypeError for anything but a Game.
using Restorer = py::object (*)(const py::object& game, const py::tuple& args);
void RegisterRestore(const char* name, Restorer restore);
GameRef GameOf(const py::object& game);

// ---- Members from the declarations ------------------------------------------
// A field's value: an int, a tuple of ints (several values, bytes), or a str.
py::object FieldValue(const FieldDecl& field, const void* record);
// The registered kind of that name; a missing one is the module's own fault.
const RecordKind& KindNamed(const char* name);
// Whether a field is a member of its record's class of its own: not secret,
// not a nested group (those are objects of their own), with a member.
bool ShownField(const FieldDecl& field);
// Assigns `value` to field `field` of `record`, record `number` of `kind` in
// `game`: TypeError for a value of the wrong type, ValueError with the
// declaration's message for one it refuses, AttributeError for a read-only
// field; nothing changes then. Assigning the value shown changes nothing.
void AssignField(GameData& game, const RecordKind& kind, uint16_t field, int number, void* record,
                 const py::handle& value);

inline int NumberOf(const GameHeaderView&) { return 1; }
inline int NumberOf(const TurnHeaderView&) { return 1; }
// The kit's record number: the build queue's entries count from 1 there.
template <int K>
int NumberOf(const Record<K>& r) {
    return K == KIND_QUEUE_ENTRY ? r.Id + 1 : r.Id;
}

// The object's record in the game's copy; KeyError when the game holds it no
// more (emptied by a save).
void* RecordOfObject(GameData& game, const RecordKind& kind, int number);

// A property per shown field of record kind `kind` on `cls`, in declaration
// order, named and described by the declaration, but for the names in
// `except` (defined by hand). `group(name)` is called where a nested group's
// first field is, to define the group's member in its place.
template <class C, class Group = void (*)(const char*)>
void DeclaredFields(
    py::class_<C>& cls, const char* kind, std::initializer_list<const char*> except = {},
    Group group = [](const char*) {}) {
    const RecordKind& k = KindNamed(kind);
    for (uint16_t i = 0; i < k.FieldCount; ++i) {
        const FieldDecl& f = k.Fields[i];
        if (f.Group && !(f.Flags & FIELD_NO_MEMBER) &&
            (i == 0 || !k.Fields[i - 1].Group || std::string(k.Fields[i - 1].Group) != f.Group))
            group(f.Group);
        bool skipped = !ShownField(f);
        for (const char* name : except) skipped = skipped || std::string(name) == f.Name;
        if (skipped) continue;
        const char* doc = f.Description ? f.Description : f.Name;
        if (f.Flags & FIELD_READ_ONLY) {
            cls.def_property_readonly(
                f.Name,
                [&k, &f](const C& c) {
                    return FieldValue(f, RecordOfObject(*c.Game, k, NumberOf(c)));
                },
                doc);
            continue;
        }
        cls.def_property(
            f.Name,
            [&k, &f](const C& c) { return FieldValue(f, RecordOfObject(*c.Game, k, NumberOf(c))); },
            [&k, i](const C& c, const py::object& value) {
                AssignField(*c.Game, k, i, NumberOf(c), RecordOfObject(*c.Game, k, NumberOf(c)),
                            value);
            },
            doc);
    }
}

void BindEnums(py::module_& m);
void BindRecords(py::module_& m);
void BindGame(py::module_& m);

}  // namespace hkpy

namespace pybind11::detail {

template <>
struct type_caster<hkpy::Int> {
    PYBIND11_TYPE_CASTER(hkpy::Int, const_name("int"));
    bool load(handle src, bool) {
        if (!src || !PyIndex_Check(src.ptr())) return false;
        object number = reinterpret_steal<object>(PyNumber_Index(src.ptr()));
        if (!number) {
            PyErr_Clear();
            return false;
        }
        int overflow = 0;
        long long v = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
        if (v == -1 && PyErr_Occurred()) {
            PyErr_Clear();
            return false;
        }
        value.Value = overflow < 0 ? LLONG_MIN : overflow > 0 ? LLONG_MAX : v;
        value.Number = std::move(number);
        return true;
    }
    static handle cast(const hkpy::Int& n, return_value_policy, handle) {
        return PyLong_FromLongLong(n.Value);
    }
};

template <>
struct type_caster<hkpy::Real> {
    PYBIND11_TYPE_CASTER(hkpy::Real, const_name("float"));
    bool load(handle src, bool) {
        if (!src) return false;
        if (PyFloat_Check(src.ptr())) {
            value.Value = PyFloat_AS_DOUBLE(src.ptr());
            return true;
        }
        if (!PyIndex_Check(src.ptr())) {
            PyNumberMethods* n = Py_TYPE(src.ptr())->tp_as_number;
            if (!n || !n->nb_float) return false;
            value.Value = PyFloat_AsDouble(src.ptr());
            if (value.Value == -1.0 && PyErr_Occurred()) {
                PyErr_Clear();
                return false;
            }
            return true;
        }
        object number = reinterpret_steal<object>(PyNumber_Index(src.ptr()));
        if (!number) {
            PyErr_Clear();
            return false;
        }
        double v = PyLong_AsDouble(number.ptr());
        if (v == -1.0 && PyErr_Occurred()) {
            // Beyond every double: as far as a reach can be.
            PyErr_Clear();
            v = PyObject_RichCompareBool(number.ptr(), int_(0).ptr(), Py_LT) == 1 ? -HUGE_VAL
                                                                                  : HUGE_VAL;
        }
        value.Value = v;
        return true;
    }
    static handle cast(const hkpy::Real& r, return_value_policy, handle) {
        return PyFloat_FromDouble(r.Value);
    }
};

}  // namespace pybind11::detail
