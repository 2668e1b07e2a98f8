"""Where each member of `hostkit dump`'s JSON lives in the module.

Every file's records are compared member by member: a member named in the dump
(WaypointDx) is the attribute of the same name in snake_case (waypoint_dx). What the
two shapes do differently is written down here and only here:

- the member that numbers a record (KEYS) is the object's `id` and its index in the
  family;
- the slots the plain dump leaves out are the slots the family leaves out (the dump
  with --all shows them too);
- members of the file around the records (LeadingWord) are attributes of the Game;
- pconfig.src is a mapping by name, hullfunc.txt one mapping of masks per hull, and
  planet.nm a family of plain texts;
- a file the dump cannot read (nextturn.hst and auxdata.hst of a game without a turn
  header, a missing optional text file) is absent from the Game as ABSENT says.
"""

import re
import subprocess

HOST_FILES = (
    "ship.hst", "pdata.hst", "bdata.hst", "mines.hst", "gen.hst", "nextturn.hst",
    "auxdata.hst", "hullspec.dat", "engspec.dat", "beamspec.dat", "torpspec.dat",
    "truehull.dat", "race.nm", "xyplan.dat", "planet.nm", "pconfig.src", "wormhole.txt",
    "hullfunc.txt",
)

# The member that numbers the records of a list.
KEYS = ("slot", "hull", "engine", "beam", "torpedo", "race", "planet", "index", "ship")

# File -> the Game attribute holding its records, and for the files around the
# records the prefix of the Game attributes of those members.
FAMILIES = {
    "ship.hst": ("ships", "ships_"),
    "pdata.hst": ("planets", "planets_"),
    "bdata.hst": ("starbases", "starbases_"),
    "mines.hst": ("minefields", None),
    "gen.hst": ("game_header", None),
    "nextturn.hst": ("turn_header", None),
    "auxdata.hst": ("aux_data", None),
    "hullspec.dat": ("hulls", None),
    "engspec.dat": ("engines", None),
    "beamspec.dat": ("beams", None),
    "torpspec.dat": ("torpedoes", None),
    "truehull.dat": ("races", None),
    "race.nm": ("races", None),
    "xyplan.dat": ("planet_coordinates", None),
    "planet.nm": ("planet_names", None),
    "pconfig.src": ("config", None),
    "wormhole.txt": ("wormholes", None),
    "hullfunc.txt": ("hull_functions", None),
}

# A file the dump reports as unreadable, and what the Game holds instead.
ABSENT = {
    "nextturn.hst": lambda game: game.turn_header is None,
    "auxdata.hst": lambda game: game.aux_data is None,
    "wormhole.txt": lambda game: len(game.wormholes) == 0,
    # Without hullfunc.txt the kit takes its built-in defaults, which the dump
    # does not show.
    "hullfunc.txt": lambda game: True,
}

# The single record of these files is the Game attribute itself.
SINGLE = ("gen.hst", "nextturn.hst", "auxdata.hst")


def snake(name):
    """WaypointDx -> waypoint_dx, KeptBytes1 -> kept_bytes1, X1 -> x1."""
    return re.sub(r"(?<=[a-z0-9])([A-Z])", r"_\1", name).lower()


def dump(hostkit_program, game_path, all_slots):
    """The dump's JSON of every host file, by file name."""
    import json

    args = [hostkit_program, "dump"] + (["--all"] if all_slots else [])
    args += [str(game_path)] + list(HOST_FILES)
    result = subprocess.run(args, capture_output=True, timeout=120)
    assert result.returncode in (0, 1), result.stderr.decode(errors="replace")
    return {entry["file"]: entry for entry in json.loads(result.stdout)}


def record_key(record):
    keys = [k for k in KEYS if k in record]
    assert len(keys) == 1, f"no single number member in {sorted(record)}"
    return keys[0]


def same_value(expected, actual, where):
    """One dump value against one module value, of the matching Python type."""
    if isinstance(expected, bool):
        assert actual is expected, f"{where}: {actual!r} is not {expected!r}"
    elif isinstance(expected, int):
        assert isinstance(actual, int) and not isinstance(actual, bool), f"{where}: {actual!r}"
        assert actual == expected, f"{where}: {actual!r} != {expected!r}"
    elif isinstance(expected, float):
        assert isinstance(actual, float) and actual == expected, f"{where}: {actual!r}"
    elif isinstance(expected, str):
        assert isinstance(actual, str) and actual == expected, f"{where}: {actual!r} != {expected!r}"
    elif isinstance(expected, list) and expected and isinstance(expected[0], dict):
        raise AssertionError(f"{where}: a record list needs the plain dump beside it")
    elif isinstance(expected, list):
        assert isinstance(actual, tuple), f"{where}: {actual!r} is not a tuple"
        assert len(actual) == len(expected), f"{where}: {len(actual)} values, not {len(expected)}"
        for i, (e, a) in enumerate(zip(expected, actual)):
            same_value(e, a, f"{where}[{i}]")
    elif isinstance(expected, dict):
        for name, value in expected.items():
            same_value(value, getattr(actual, snake(name)), f"{where}.{snake(name)}")
    else:
        raise AssertionError(f"{where}: unexpected dump value {expected!r}")


def same_record(expected, plain, actual, where):
    """A dump record (with its plain-dump twin for nested lists) against an object."""
    for name, value in expected.items():
        if name in KEYS:
            assert actual.id == value, f"{where}: id {actual.id} != {value}"
            continue
        attribute = getattr(actual, snake(name))
        if hasattr(attribute, "ids"):
            same_records(value, plain[name], attribute, f"{where}.{snake(name)}")
        else:
            same_value(value, attribute, f"{where}.{snake(name)}")


def same_records(all_records, plain_records, family, where):
    """The --all list against a family: the plain dump's slots are there and equal,
    every other slot is left out."""
    in_use = {r[record_key(r)]: r for r in plain_records}
    assert sorted(family.ids()) == sorted(in_use), f"{where}: the numbers differ"
    for record in all_records:
        number = record[record_key(record)]
        if number in in_use:
            same_record(record, in_use[number], family[number], f"{where}[{number}]")
        else:
            assert number not in family, f"{where}[{number}] should be left out"


def same_as_dump(game, all_dump, plain_dump, name, hostkit):
    """One file of the dump against the Game."""
    entry = all_dump[name]
    attribute, prefix = FAMILIES[name]
    if "error" in entry:
        assert ABSENT[name](game), f"{name}: unreadable for the dump, yet in the game"
        return
    family = getattr(game, attribute)
    for member, value in entry.items():
        if member not in ("file", "records"):
            same_value(value, getattr(game, prefix + snake(member)), f"{name}:{member}")
    records = entry["records"]
    plain = plain_dump[name]["records"]
    if name in SINGLE:
        assert len(records) == 1
        same_record(records[0], plain[0], family, name)
    elif name == "pconfig.src":
        assert [r["name"] for r in records] == list(family)
        for r in records:
            same_value(r["value"], family[r["name"]], f"{name}:{r['name']}")
            assert family.is_set(r["name"]) is r["set"], f"{name}:{r['name']} set"
    elif name == "hullfunc.txt":
        function_of = {hostkit.hull_function_name(f): f for f in hostkit.HullFunction}
        with_functions = {r["hull"] for r in plain}
        for r in records:
            masks = family[r["hull"]]
            assert masks.id == r["hull"]
            for member, mask in r.items():
                if member != "hull":
                    same_value(mask, masks[function_of[member]], f"{name}[{r['hull']}].{member}")
            assert bool(masks.functions) == (r["hull"] in with_functions)
    elif name == "planet.nm":
        assert len(family) == len(records)
        for r in records:
            same_value(r["Name"], family[r["planet"]], f"{name}[{r['planet']}]")
    else:
        same_records(records, plain, family, name)
