"""Where each member of `hostkit dump`'s JSON lives in the module.

Every file's records are compared member by member: a member of the dump is the
attribute of the same name (both are the field's declared name). What the two shapes
do differently is written down here and only here:

- `number` is the object's `id` and its index in the family; the kit numbers
  wormholes and the build queue from 0 (ZERO_BASED), the dump counts from 1;
- `in_use` and `queued` false (with --all) are slots the family leaves out;
- the dump's names looked up elsewhere (DERIVED: owner_race, hull_name, hull_names,
  timestamp_iso) are read from the families they come from;
- members of the file around the records (leading_word) are attributes of the Game,
  named after the family (ships_leading_word); what describes the file itself
  (FILE_MEMBERS: file, needs, not_read, error) is checked here, never read from the Game;
- pconfig.src is a mapping by name, hullfunc.txt one mapping of masks per hull, and
  planet.nm a family of plain texts;
- a file the dump cannot read or does not read (nextturn.hst and auxdata.hst of a
  game without a turn header, wormhole.txt with wormholes off, a missing optional
  text file) is absent from the Game as ABSENT says.
"""

import re
import subprocess

HOST_FILES = (
    "ship.hst", "pdata.hst", "bdata.hst", "mines.hst", "gen.hst", "nextturn.hst",
    "auxdata.hst", "hullspec.dat", "engspec.dat", "beamspec.dat", "torpspec.dat",
    "truehull.dat", "race.nm", "xyplan.dat", "planet.nm", "pconfig.src", "wormhole.txt",
    "hullfunc.txt",
)

# Members of the file's object that are not records nor members of the Game.
FILE_MEMBERS = ("file", "needs", "not_read", "error", "records")

# A slot's flag of presence: false means the family leaves the number out.
PRESENCE = ("in_use", "queued")

# Families numbered by the kit from 0, where the dump's number is one more.
ZERO_BASED = ("wormholes", "build_queue")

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

# A file the dump reports as unreadable or not read, and what the Game holds instead.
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

def dump(hostkit_program, game_path, all_slots):
    """The dump's JSON of every host file, by file name."""
    import json

    args = [hostkit_program, "dump"] + (["--all"] if all_slots else [])
    args += [str(game_path)] + list(HOST_FILES)
    result = subprocess.run(args, capture_output=True, timeout=120)
    assert result.returncode in (0, 1), result.stderr.decode(errors="replace")
    return {entry["file"]: entry for entry in json.loads(result.stdout)}


def hull_name(game, hull):
    return game.hulls[hull].name if hull in game.hulls else None


def owner_race(game, owner):
    if not 1 <= owner <= 11:
        return None
    return game.races[game.race_of(owner)].adjective or None


def timestamp_iso(stamp):
    """The dump's reading of the host's "MM-DD-YYYYhh:mm:ss"; the module keeps the text."""
    m = re.fullmatch(r"(\d\d)-(\d\d)-(\d{4})(\d\d:\d\d:\d\d)", stamp)
    return f"{m[3]}-{m[1]}-{m[2]}T{m[4]}" if m else None


# The dump's lower-case names looked up from other members, as the Game answers them.
DERIVED = {
    "owner_race": lambda game, o: owner_race(game, o.owner),
    "hull_name": lambda game, o: hull_name(game, o.hull if hasattr(o, "hull") else o.id),
    "hull_names": lambda game, o: tuple(hull_name(game, h) for h in o.true_hulls),
    "timestamp_iso": lambda game, o: timestamp_iso(o.timestamp),
}


def member(game, obj, name):
    """The module's value for the dump member `name` of `obj`."""
    if name in DERIVED:
        return DERIVED[name](game, obj)
    return getattr(obj, name)


def same_value(game, expected, actual, where):
    """One dump value against one module value, of the matching Python type."""
    if expected is None:
        assert actual is None, f"{where}: {actual!r} is not None"
    elif isinstance(expected, bool):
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
            same_value(game, e, a, f"{where}[{i}]")
    elif isinstance(expected, dict):
        for name, value in expected.items():
            same_value(game, value, member(game, actual, name), f"{where}.{name}")
    else:
        raise AssertionError(f"{where}: unexpected dump value {expected!r}")


def same_record(game, expected, plain, actual, number, where):
    """A dump record (with its plain-dump twin for nested lists) against an object."""
    for name, value in expected.items():
        if name == "number":
            if number is None:  # a file's single record, numbered 1
                assert value == 1, f"{where}: number {value}"
                continue
            assert actual.id == number, f"{where}: id {actual.id} != {number}"
            continue
        if name in PRESENCE:
            assert value is True, f"{where}: {name} {value!r}"
            continue
        attribute = member(game, actual, name)
        if hasattr(attribute, "ids"):
            same_records(game, value, plain[name], attribute, f"{where}.{name}")
        else:
            same_value(game, value, attribute, f"{where}.{name}")


def same_records(game, all_records, plain_records, family, where):
    """The --all list against a family: the plain dump's slots are there and equal,
    every other slot is left out."""
    base = 1 if where.rsplit(".", 1)[-1] in ZERO_BASED or where == "wormhole.txt" else 0
    in_use = {r["number"] - base: r for r in plain_records}
    assert all(r.get(p, True) for r in plain_records for p in PRESENCE), f"{where}: plain slot"
    assert sorted(family.ids()) == sorted(in_use), f"{where}: the numbers differ"
    for record in all_records:
        number = record["number"] - base
        present = all(record.get(p, True) for p in PRESENCE)
        if number in in_use:
            assert present, f"{where}[{number}] is in the plain dump, not in use"
            same_record(game, record, in_use[number], family[number], number, f"{where}[{number}]")
        else:
            assert number not in family, f"{where}[{number}] should be left out"


def same_file_members(entry, name):
    """What the dump says about the file itself."""
    assert entry["file"] == name
    needs = entry["needs"]
    # The Game is loaded whole, so a file's needs only have to be host files
    # other than itself, each named once.
    assert len(set(needs)) == len(needs) and name not in needs, f"{name}: needs {needs}"
    assert set(needs) <= set(HOST_FILES), f"{name}: needs {needs}"


def same_as_dump(game, all_dump, plain_dump, name, hostkit):
    """One file of the dump against the Game."""
    entry = all_dump[name]
    attribute, prefix = FAMILIES[name]
    same_file_members(entry, name)
    if "error" in entry or "not_read" in entry:
        assert not entry.get("records"), f"{name}: records of a file not read"
        assert ABSENT[name](game), f"{name}: not read by the dump, yet in the game"
        return
    family = getattr(game, attribute)
    for member_name, value in entry.items():
        if member_name not in FILE_MEMBERS:
            same_value(game, value, getattr(game, prefix + member_name),
                       f"{name}:{member_name}")
    records = entry["records"]
    plain = plain_dump[name]["records"]
    if name in SINGLE:
        assert len(records) == 1 and records[0]["number"] == 1
        same_record(game, records[0], plain[0], family, None, name)
    elif name == "pconfig.src":
        names = list(family)
        assert [r["name"] for r in records] == names
        for r in records:
            assert names[r["number"] - 1] == r["name"], f"{name}:{r['name']} number"
            same_value(game, r["value"], family[r["name"]], f"{name}:{r['name']}")
            assert family.is_set(r["name"]) is r["set"], f"{name}:{r['name']} set"
    elif name == "hullfunc.txt":
        with_functions = {r["number"] for r in plain}
        assert [r["number"] for r in records] == family.ids()
        for r in records:
            masks = family[r["number"]]
            where = f"{name}[{r['number']}]"
            assert masks.id == r["number"]
            same_value(game, r["hull_name"], hull_name(game, masks.id), f"{where}.hull_name")
            assert [f["number"] for f in r["functions"]] == [int(f) for f in hostkit.HullFunction]
            for f in r["functions"]:
                function = hostkit.HullFunction(f["number"])
                assert f["name"] == hostkit.hull_function_name(function), f"{where} {f['name']}"
                same_value(game, f["mask"], masks[function], f"{where}.{f['name']}")
                same_value(game, f["players"], masks.players(function), f"{where}.{f['name']}")
            assert bool(masks.functions) == (r["number"] in with_functions)
    elif name == "planet.nm":
        assert len(family) == len(records)
        for r in records:
            same_value(game, r["name"], family[r["number"]], f"{name}[{r['number']}]")
    else:
        same_records(game, records, plain, family, name)

