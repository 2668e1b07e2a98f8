"""The module's objects as Python values: made only by the module, equal by value across
loads, pickled, copied and turned into dicts; families as read-only mappings."""

import collections.abc
import copy
import enum
import os
import pickle
import shutil

import pytest

import test_load
from conftest import run


def module_classes(hostkit):
    return {name: getattr(hostkit, name) for name in hostkit.__all__
            if isinstance(getattr(hostkit, name), type)
            and not issubclass(getattr(hostkit, name), (enum.Enum, BaseException))}


# ---- Made by the module alone ----------------------------------------------------

def test_no_class_can_be_made_outside_the_module(hostkit_module):
    classes = module_classes(hostkit_module)
    assert len(classes) > 30
    for name, cls in classes.items():
        for make in (lambda: cls.__new__(cls), lambda: cls(),
                     lambda: cls.__base__.__new__(cls), lambda: object.__new__(cls)):
            with pytest.raises(TypeError):
                make()
        # Nor through a subclass of its own.
        sub = type("Sub" + name, (cls,), {})
        with pytest.raises(TypeError):
            sub.__new__(sub)


# ---- One instance of every class -------------------------------------------------

def instances(game):
    """An object of every class the module has, reached from a game with every file."""
    aux = game.aux_data
    base = next(b for b in game.starbases if b.build_order is not None)
    scores = game.scores()
    return {
        "Game": game, "MapGeometry": game.map, "Ships": game.ships, "Ship": next(iter(game.ships)),
        "Planets": game.planets, "Planet": next(iter(game.planets)),
        "Starbases": game.starbases, "Starbase": base, "BuildOrder": base.build_order,
        "Minefields": game.minefields, "Minefield": next(iter(game.minefields)),
        "Wormholes": game.wormholes, "Wormhole": game.wormholes[0],
        "Races": game.races, "Race": game.races[5], "Hulls": game.hulls, "Hull": game.hulls[12],
        "Engines": game.engines, "Engine": game.engines[9], "Beams": game.beams,
        "Beam": game.beams[10], "Torpedoes": game.torpedoes, "Torpedo": game.torpedoes[10],
        "PlanetCoordinateTable": game.planet_coordinates,
        "PlanetCoordinates": game.planet_coordinates[500], "PlanetNames": game.planet_names,
        "HullFunctionTable": game.hull_functions, "HullFunctions": game.hull_functions[12],
        "GameHeader": game.game_header, "TurnHeader": game.turn_header, "AuxData": aux,
        "BuildQueue": aux.build_queue, "BuildQueueEntry": aux.build_queue[0],
        "RemoteControlTable": aux.remote_control,
        "RemoteControl": next(iter(aux.remote_control)),
        "Config": game.config, "ConfigParameter": game.config.parameter("PlayerRace"),
        "Scores": scores, "RaceScore": scores[5], "LeftOutShip": scores.left_out_ships[0],
    }


@pytest.fixture(scope="module")
def two_loads(hostkit_module, game_dir):
    """The varied game loaded twice: the same values in two games."""
    path = game_dir("varied")
    return hostkit_module.load(path), hostkit_module.load(path)


def test_the_table_of_instances_covers_every_class(hostkit_module, two_loads):
    assert set(instances(two_loads[0])) == set(module_classes(hostkit_module))
    for name, value in instances(two_loads[0]).items():
        assert type(value) is getattr(hostkit_module, name)


# The classes whose objects hold families: no hash.
UNHASHABLE = {"AuxData", "Config", "Scores"}


def value_classes(game):
    return {name: v for name, v in instances(game).items() if hasattr(type(v), "_fields")}


def test_values_are_equal_across_loads_and_hash_alike(two_loads):
    first, second = (instances(g) for g in two_loads)
    for name in first:
        a, b = first[name], second[name]
        if name == "Game":
            # A game is the load itself.
            assert a == a and a != b and hash(a) != hash(b)
            continue
        assert a is not b and a == b and not a != b, name
        if hasattr(type(a), "_fields") and name not in UNHASHABLE:
            assert hash(a) == hash(b), name
        else:
            with pytest.raises(TypeError):
                hash(a)


def test_every_value_class_says_what_its_value_is(two_loads):
    values = value_classes(two_loads[0])
    # Every record class, and every other class with members of its own.
    assert len(values) >= 22
    for name, value in values.items():
        fields = type(value)._fields
        assert fields and len(set(fields)) == len(fields), name
        as_dict = value.asdict()
        assert list(as_dict) == list(fields), name
        assert as_dict == {f: getattr(value, f) for f in fields}, name
        if hasattr(value, "id"):
            assert fields[0] == "id", name
    # Links to other records and kit queries are not part of a record's value.
    assert "planet" not in values["Ship"]._fields
    assert not {"starbase", "ships"} & set(values["Planet"]._fields)
    assert "planet_record" not in values["Starbase"]._fields
    assert {"player", "race", "adjective", "navrank_label"} <= set(values["RaceScore"]._fields)


def test_a_changed_field_makes_that_record_and_its_family_unequal(hostkit_module, game_dir,
                                                                 copy_game):
    changed = copy_game("sample")
    data = bytearray((changed / "ship.hst").read_bytes())
    size = (len(data) - 2) // 500
    data[2 + 2 * size - 1] ^= 1  # the last byte of ship 2's record
    (changed / "ship.hst").write_bytes(data)
    a, b = hostkit_module.load(game_dir("sample")), hostkit_module.load(changed)
    assert a.ships[1] == b.ships[1] and hash(a.ships[1]) == hash(b.ships[1])
    assert a.ships[2] != b.ships[2] and a.ships[2].asdict() != b.ships[2].asdict()
    assert a.ships != b.ships and a.planets == b.planets
    # Comparing two turns needs no list of fields.
    assert [s.id for s in a.ships if b.ships.get(s.id) != s] == [2]
    # Different records are never equal, though all their members but the number are.
    assert a.races[1] != a.races[2] and a.hulls[1] != a.engines[1]
    assert a.scores() != a.scores(alt=True) and a.scores() == b.scores()


def test_every_object_pickles_and_comes_back_equal(hostkit_module, two_loads):
    for name, value in instances(two_loads[0]).items():
        back = pickle.loads(pickle.dumps(value))
        assert type(back) is type(value), name
        if name == "Game":
            assert test_load.as_json(test_load.snapshot(back)) == test_load.as_json(
                test_load.snapshot(value))
        else:
            assert back == value, name
            if hasattr(type(value), "_fields"):
                assert back.asdict() == value.asdict(), name


def test_a_pickled_record_answers_as_its_game(hostkit_module, game_dir):
    game = hostkit_module.load(game_dir("wrap"))
    ships = list(game.ships)
    back = pickle.loads(pickle.dumps(ships))
    # The game goes into the pickle once, not once a record.
    assert len(pickle.dumps(ships)) < 2 * len(pickle.dumps(ships[0]))
    assert back == ships
    assert [getattr(s.planet, "id", 0) for s in back] == [getattr(s.planet, "id", 0) for s in ships]
    ship = back[0]
    assert ship.planet is None or ship.planet.starbase == game.planets[ship.planet.id].starbase
    assert back[0].asdict() == ships[0].asdict()


def test_copies_of_values_are_the_values(two_loads):
    for name, value in instances(two_loads[0]).items():
        assert copy.copy(value) is value, name
        assert copy.deepcopy(value) is value, name
        assert copy.deepcopy([value, value])[0] is value, name


@pytest.mark.parametrize("damage", [
    lambda b: b[:-1],
    lambda b: b[:len(b) // 2],
    lambda b: b[:100] + bytes([b[100] ^ 1]) + b[101:],
    lambda b: b"",
    lambda b: b"hostkit game 1\n",
])
def test_a_damaged_saved_game_is_refused(hostkit_module, game_dir, damage):
    game = hostkit_module.load(game_dir("sample"))
    _, (saved, game_path, root) = game.__reduce__()
    assert hostkit_module._saved_game(saved, game_path, root).ships == game.ships
    with pytest.raises(ValueError):
        hostkit_module._saved_game(damage(saved), game_path, root)


@pytest.mark.parametrize("args, error", [
    ((None, "Ship", 1), TypeError),
    (("not a game", "Ship", 1), TypeError),
    (("game", "NoSuchClass"), ValueError),
    (("game", "Ship", 3), KeyError),
    (("game", "Ship", 501), IndexError),
    (("game", "Ship"), TypeError),
    (("game", "Ships", 1), TypeError),
    (("small", "AuxData"), ValueError),
    (("small", "BuildQueue"), ValueError),
    (("small", "RemoteControl", 0), ValueError),
    (("small", "TurnHeader"), ValueError),
    ((None, "ConfigParameter", "NoSuchParameter"), KeyError),
    ((None, "LeftOutShip", 1, 99, 0), ValueError),
    ((None, "MapGeometry", 1, 2), TypeError),
    (("game", "RaceScore", False, 12), IndexError),
])
def test_the_way_back_refuses_what_no_pickle_of_ours_holds(
        hostkit_module, game_dir, args, error):
    games = {"game": hostkit_module.load(game_dir("sample")),
             "small": hostkit_module.load(game_dir("small"))}
    source = games.get(args[0], args[0]) if isinstance(args[0], str) else args[0]
    with pytest.raises(error):
        hostkit_module._restore(source, *args[1:])


@pytest.mark.parametrize("args, file", [
    (("AuxData",), "auxdata.hst"),
    (("BuildQueue",), "auxdata.hst"),
    (("RemoteControl", 0), "auxdata.hst"),
    (("TurnHeader",), "nextturn.hst"),
])
def test_the_way_back_names_the_file_the_game_lacks(hostkit_module, game_dir, args, file):
    small = hostkit_module.load(game_dir("small"))
    with pytest.raises(ValueError) as caught:
        hostkit_module._restore(small, *args)
    assert str(caught.value) == f"the game has no {file}"


# ---- Families as mappings --------------------------------------------------------

FAMILIES = ("ships", "planets", "starbases", "minefields", "wormholes", "races", "hulls",
            "engines", "beams", "torpedoes", "planet_coordinates", "planet_names",
            "hull_functions")


@pytest.mark.parametrize("family", FAMILIES)
def test_a_family_is_a_read_only_mapping_from_number_to_entry(two_loads, family):
    table, other = getattr(two_loads[0], family), getattr(two_loads[1], family)
    as_dict = dict(table)
    assert list(as_dict) == table.keys() == table.ids()
    assert list(as_dict.values()) == table.values() == list(table)
    assert list(as_dict.items()) == table.items()
    assert len(as_dict) == len(table) > 0
    for number, entry in table.items():
        assert number in table and table[number] == entry and table.get(number) == entry
        # An entry is in the family as iterating gives it, from another load too.
        assert entry in table and entry in other
    assert table == other and dict(table) == dict(other)
    with pytest.raises(TypeError):
        hash(table)
    with pytest.raises(TypeError):
        table[table.keys()[0]] = None
    # Iterating gives the entries, so it is not a Mapping to the abstract classes.
    assert not isinstance(table, collections.abc.Mapping)


def test_membership_tells_numbers_entries_and_strangers_apart(hostkit_module, game_dir):
    game = hostkit_module.load(game_dir("sample"))
    other = hostkit_module.load(game_dir("other"))
    ship = game.ships[1]
    assert 1 in game.ships and ship in game.ships and 3 not in game.ships
    assert ship not in game.planets and ship.id in game.planets
    changed = [s for s in other.ships if game.ships.get(s.id) not in (None, s)]
    assert changed and all(s not in game.ships for s in changed)
    assert "Planet 3" in game.planet_names and "Planet 3 " not in game.planet_names
    assert 2 ** 80 not in game.ships and None not in game.ships and "1" not in game.ships
    # Families of other numbers are unequal whichever way round.
    small, varied = hostkit_module.load(game_dir("small")), hostkit_module.load(game_dir("varied"))
    for a, b in ((game.ships, small.ships), (game.ships, other.ships),
                 (game.minefields, varied.minefields), (game.starbases, varied.starbases)):
        assert a != b and b != a


def test_the_configuration_and_hull_functions_are_mappings(hostkit_module, two_loads):
    game, again = two_loads
    config = game.config
    assert isinstance(config, collections.abc.Mapping)
    assert dict(config) == dict(config.items()) and config == again.config
    functions = game.hull_functions[12]
    assert isinstance(functions, collections.abc.Mapping)
    assert dict(functions) == dict(zip(functions.keys(), functions.values()))
    assert functions.masks == tuple(functions.values())
    HF = hostkit_module.HullFunction
    assert HF.CLOAK in functions and 16 in functions and 20 not in functions
    assert functions.get(20) is None and functions.get(2 ** 70, -1) == -1
    with pytest.raises(KeyError):
        functions[2 ** 70]


# ---- Numbers of any size ---------------------------------------------------------

# Every numeric argument: a call with the number put in, and the error the guide
# promises for a number out of range.
NUMBERS = [
    ("race_of", lambda g, n: g.race_of(n), IndexError),
    ("wrap_x", lambda g, n: g.wrap_x(n), ValueError),
    ("wrap_y", lambda g, n: g.wrap_y(n), ValueError),
    ("wrap x", lambda g, n: g.wrap(n, 0), ValueError),
    ("wrap y", lambda g, n: g.wrap(0, n), ValueError),
    ("wrap_dx", lambda g, n: g.wrap_dx(n), ValueError),
    ("wrap_dy", lambda g, n: g.wrap_dy(n), ValueError),
    ("is_inside_map x", lambda g, n: g.is_inside_map(n, 0), ValueError),
    ("is_inside_map y", lambda g, n: g.is_inside_map(0, n), ValueError),
    ("distance_squared x1", lambda g, n: g.distance_squared(n, 0, 0, 0), ValueError),
    ("distance_squared y2", lambda g, n: g.distance_squared(0, 0, 0, n), ValueError),
    ("distance y1", lambda g, n: g.distance(0, n, 0, 0), ValueError),
    ("distance x2", lambda g, n: g.distance(0, 0, n, 0), ValueError),
    ("is_within_distance x1", lambda g, n: g.is_within_distance(n, 0, 0, 0, 1), ValueError),
    ("is_within_distance r", lambda g, n: g.is_within_distance(0, 0, 0, 0, n), ValueError),
    ("planet_at", lambda g, n: g.planet_at(n, 0), ValueError),
    ("planet_in_gravity_well", lambda g, n: g.planet_in_gravity_well(0, n), ValueError),
    ("planets_within x", lambda g, n: g.planets_within(n, 0, 1), ValueError),
    ("planets_within r", lambda g, n: g.planets_within(0, 0, n), ValueError),
    ("ships_at", lambda g, n: g.ships_at(0, n), ValueError),
    ("ships_within x", lambda g, n: g.ships_within(n, 0, 1.0), ValueError),
    ("minefields_at", lambda g, n: g.minefields_at(n, 0), ValueError),
    ("minefields_covering y", lambda g, n: g.minefields_covering(0, n), ValueError),
    ("minefields_covering extra", lambda g, n: g.minefields_covering(0, 0, n), ValueError),
    ("minefields_overlapping", lambda g, n: g.minefields_overlapping(n), IndexError),
    ("hull_function_name", lambda g, n: __import__("hostkit").hull_function_name(n), ValueError),
    ("a family", lambda g, n: g.ships[n], IndexError),
    ("a family from 0", lambda g, n: g.aux_data.remote_control[n], IndexError),
    ("scores", lambda g, n: g.scores()[n], IndexError),
    ("hull functions", lambda g, n: g.hull_functions[1][n], KeyError),
    ("players of a hull function", lambda g, n: g.hull_functions[1].players(n), KeyError),
]


@pytest.mark.parametrize("call, error", [(c, e) for _, c, e in NUMBERS],
                         ids=[n for n, _, _ in NUMBERS])
@pytest.mark.parametrize("number", [2 ** 64, -2 ** 64, 2 ** 70, 2 ** 63, -2 ** 63 - 1, 10 ** 30])
def test_numbers_beyond_64_bits_are_out_of_range_like_any(hostkit_module, game_dir, call, error,
                                                          number):
    game = hostkit_module.load(game_dir("sample"))
    with pytest.raises(error) as caught:
        call(game, number)
    assert type(caught.value) is error
    # And the message names the number as given.
    if error is not KeyError:
        assert str(number) in str(caught.value)


def test_every_numeric_argument_is_in_the_table(hostkit_module):
    # The signatures are pybind11's, in the first line of each docstring.
    covered = {name.split()[0] for name, _, _ in NUMBERS}
    numeric = set()
    for name, member in vars(hostkit_module.Game).items():
        doc = getattr(member, "__doc__", "") or ""
        first = doc.splitlines()[0] if doc else ""
        if first.startswith(name + "(") and ": int" in first:
            numeric.add(name)
    assert numeric and numeric <= covered


def test_a_reach_beyond_every_float_reaches_everything(hostkit_module, game_dir):
    game = hostkit_module.load(game_dir("sample"))
    ship = game.ships[1]
    assert game.ships_within(ship.x, ship.y, 2 ** 2000) == game.ships_within(ship.x, ship.y,
                                                                             float("inf"))
    assert game.ships_within(ship.x, ship.y, -2 ** 2000) == []
    assert game.ships_within(ship.x, ship.y, 2 ** 70) == list(game.ships)


# ---- The examples ---------------------------------------------------------------

@pytest.mark.parametrize("example, args, shows", [
    ("player_planets.py", ["3"], "Player 3 (Calvessan)"),
    ("minefield_ships.py", [], "ships inside minefields"),
])
def test_the_examples_run_with_the_interpreter_they_were_built_for(
        game_dir, tmp_path, example, args, shows):
    examples = os.environ.get("HOSTKIT_TEST_EXAMPLES")
    python = os.environ.get("HOSTKIT_TEST_PYTHON")
    if not examples or not python:
        pytest.skip("run by ctest, which names the configured examples")
    script = os.path.join(examples, example)
    with open(script, encoding="utf-8") as f:
        assert f.readline() == f"#!{python}\n"
    # Another python3 first on the path must not be the one that runs them.
    fake = tmp_path / "bin"
    fake.mkdir()
    (fake / "python3").write_text("#!/bin/sh\nexit 97\n")
    (fake / "python3").chmod(0o755)
    env = dict(os.environ, PATH=f"{fake}{os.pathsep}{os.environ.get('PATH', '')}")
    result = run([script, str(game_dir("sample"))] + args, env=env)
    assert result.returncode == 0, result.stderr.decode(errors="replace")
    assert shows in result.stdout.decode()
    assert shutil.which("python3", path=env["PATH"]) == str(fake / "python3")
