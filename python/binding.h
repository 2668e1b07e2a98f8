// What the two halves of the module share: the handles Python holds on a
// copied game (a record is the game and its number), and the module's enums.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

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
    GameRef game;
    int id;
};

// A family of records of one game, indexed by the kit's numbers.
template <int K>
struct Table {
    GameRef game;
};

// The game-wide records.
struct GameHeaderView {
    GameRef game;
};
struct TurnHeaderView {
    GameRef game;
};
struct AuxDataView {
    GameRef game;
};
struct ConfigView {
    GameRef game;
};
struct ScoresView {
    GameRef game;
    bool squared;
};
struct RaceScoreView {
    GameRef game;
    bool squared;
    int race;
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
// A signed 16-bit coordinate or distance; ValueError outside -32768..32767.
int16_t Coordinate(long long value, const char* what);

void BindEnums(py::module_& m);
void BindRecords(py::module_& m);
void BindGame(py::module_& m);

}  // namespace hkpy
