"""Loading games: good ones, damaged ones, and several in one process."""

import ctypes
import json
import os
import pathlib
import pickle
import shutil
import subprocess
import sys

import pytest

from conftest import run

LIBC = ctypes.CDLL(None)


def flushed_output(capfd):
    """What reached file descriptors 1 and 2, C streams flushed first."""
    LIBC.fflush(None)
    return capfd.readouterr()


def write(path, text):
    path.write_bytes(text.encode("latin-1"))


# A damage done to a copy of the sample game, the kit's message and its status, and
# what the error says failed: its code, file and line.
DAMAGED = [
    ("a required file missing", lambda d: (d / "ship.hst").unlink(),
     ["unable to open '{game}/SHIP.HST' for reading"], 255, ("missing-file", "ship.hst", None)),
    ("a specification file missing", lambda d: (d / "hullspec.dat").unlink(),
     ["unable to open './HULLSPEC.DAT' for reading"], 255,
     ("missing-file", "hullspec.dat", None)),
    ("a short ship file", lambda d: os.truncate(d / "ship.hst", 1000),
     ["Can't read file 'ship.hst'", "Unable to read game data files"], 255,
     ("load-failed", "ship.hst", None)),
    ("a short hull file", lambda d: os.truncate(d / "hullspec.dat", 59),
     ["Can't read HULLSPEC.DAT file", "Unable to read global game data"], 255,
     ("load-failed", "hullspec.dat", None)),
    ("a malformed hullfunc.txt line",
     lambda d: write(d / "hullfunc.txt", "%hullfunc\r\nHull = 12\r\nFunction\r\n"),
     ["Malformed assignment in HULLFUNC.TXT line 3"], 255, ("bad-line", "hullfunc.txt", 3)),
    ("a directory for a file", lambda d: ((d / "gen.hst").unlink(), (d / "gen.hst").mkdir()),
     ["Can't read file 'gen.hst'", "Unable to read game data files"], 255,
     ("not-a-file", "gen.hst", None)),
    ("a refused configuration line after good ones",
     lambda d: write(d / "pconfig.src", "% korvan\r\nScanRange = 300\r\n\r\nRecycleRate\r\n"),
     ["pconfig.src: expected assignment at line 4"], 255, ("bad-line", "pconfig.src", 4)),
    # A carriage return inside a quoted name neither splits the message nor hides
    # the rest of it.
    ("a carriage return in a name",
     lambda d: write(d / "pconfig.src", "% korvan\r\nScan\rRange = 300\r\n"),
     ["pconfig.src: Parameter 'Scan\\rRange' is not recognized",
      "pconfig.src: parameter error at line 2"], 255, ("bad-line", "pconfig.src", 2)),
    ("an escape byte in a value",
     lambda d: write(d / "pconfig.src", "% korvan\r\nScanRange = 5\x1b[2J\r\n"),
     ["pconfig.src: illegal numeric value '5\\x1B[2J'", "pconfig.src: parameter error at line 2"],
     255, ("bad-line", "pconfig.src", 2)),
]


@pytest.mark.parametrize("name, damage, errors, status, what", DAMAGED,
                         ids=[c[0] for c in DAMAGED])
def test_a_damaged_game_raises_the_kits_message_and_status(
        hostkit_module, copy_game, capfd, name, damage, errors, status, what):
    game = copy_game("sample")
    damage(game)
    flushed_output(capfd)
    with pytest.raises(hostkit_module.GameError) as caught:
        hostkit_module.load(game)
    expected = [e.format(game=game) for e in errors]
    assert str(caught.value) == "\n".join(expected)
    assert caught.value.status == status
    assert [m for m in caught.value.messages if m.startswith("Error: ")] == [
        "Error: " + e for e in expected]
    assert (caught.value.code, caught.value.file, caught.value.line) == what
    assert flushed_output(capfd) == ("", "")


def test_a_malformed_configuration_line_names_it(hostkit_module, copy_game):
    game = copy_game("sample")
    write(game / "pconfig.src", "% korvan\r\nScanRange = 300\r\nRecycleRate\r\n")
    with pytest.raises(hostkit_module.GameError) as caught:
        hostkit_module.load(game)
    assert "line 3" in str(caught.value) and caught.value.status == 255


SPECIFICATION_FILES = ("hullspec.dat", "engspec.dat", "beamspec.dat", "torpspec.dat",
                       "truehull.dat", "race.nm", "xyplan.dat", "planet.nm")


def directories(tmp_path, game_dir):
    """Directories a load cannot use, by what is wrong with them."""
    (tmp_path / "a-file").write_bytes(b"")
    (tmp_path / "loop").symlink_to(tmp_path / "loop")
    shutil.copytree(game_dir("sample"), tmp_path / "closed")
    (tmp_path / "closed").chmod(0)
    return {"missing": (tmp_path / "no-such-dir", "No such file or directory"),
            "closed": (tmp_path / "closed", "Permission denied"),
            "a file": (tmp_path / "a-file", "Not a directory"),
            "a link loop": (tmp_path / "loop", "Too many levels of symbolic links"),
            "below a file": (tmp_path / "a-file" / "game", "Not a directory")}


@pytest.mark.parametrize("kind", ["missing", "a file", "a link loop", "below a file", "closed"])
@pytest.mark.parametrize("root_usable", [True, False])
def test_a_game_directory_that_cannot_be_used_is_named(hostkit_module, tmp_path, game_dir, kind,
                                                       root_usable):
    if kind == "closed" and os.geteuid() == 0:
        pytest.skip("the superuser reads any directory")
    path, reason = directories(tmp_path, game_dir)[kind]
    # A root directory that holds the specification files, or none at all: the game
    # directory is what is wrong either way.
    root = game_dir("sample") if root_usable else tmp_path / "no-root"
    with pytest.raises(hostkit_module.GameError) as caught:
        hostkit_module.load(path, root)
    assert str(caught.value) == f"game directory '{path}': {reason}"
    assert (caught.value.code, caught.value.file, caught.value.line) == (
        "game-directory", str(path), None)
    assert caught.value.status == 255


@pytest.mark.parametrize("kind", ["missing", "a file", "a link loop"])
def test_a_root_directory_is_named_when_a_file_had_to_be_sought_there(
        hostkit_module, copy_game, tmp_path, game_dir, kind):
    root, reason = directories(tmp_path, game_dir)[kind]
    whole = copy_game("varied")
    # Every specification file in the game directory: the root is never looked in.
    assert hostkit_module.load(whole, root).ships == hostkit_module.load(whole).ships
    # The last one looked for: those before it are found in the game directory.
    (whole / "planet.nm").unlink()
    with pytest.raises(hostkit_module.GameError) as caught:
        hostkit_module.load(whole, root)
    assert str(caught.value) == f"root directory '{root}': {reason}"
    assert (caught.value.code, caught.value.file) == ("root-directory", str(root))
    # The kit's own words stay in the messages.
    assert caught.value.messages == [f"Error: unable to open '{root}/PLANET.NM' for reading"]


def test_a_game_error_pickles_with_all_it_says(hostkit_module, copy_game):
    game = copy_game("sample")
    write(game / "hullfunc.txt", "%hullfunc\r\nHull = 12\r\nFunction\r\n")
    with pytest.raises(hostkit_module.GameError) as caught:
        hostkit_module.load(game)
    back = pickle.loads(pickle.dumps(caught.value))
    assert type(back) is hostkit_module.GameError and str(back) == str(caught.value)
    for name in ("status", "messages", "code", "file", "line"):
        assert getattr(back, name) == getattr(caught.value, name), name


@pytest.mark.parametrize("args, error", [
    (("game\0dir",), ValueError),
    ((".", "root\0"), ValueError),
    ((None,), TypeError),
    ((17,), TypeError),
])
def test_paths_the_kit_cannot_take_are_refused_before_it_runs(hostkit_module, args, error):
    with pytest.raises(error):
        hostkit_module.load(*args)


def test_a_good_game_loads_quietly_and_keeps_the_kits_messages(hostkit_module, copy_game, capfd):
    game = copy_game("sample")
    # An optional file whose read fails: the kit says so and does without it.
    (game / "hullfunc.txt").unlink(missing_ok=True)
    (game / "hullfunc.txt").mkdir()
    flushed_output(capfd)
    loaded = hostkit_module.load(game)
    assert flushed_output(capfd) == ("", "")
    assert loaded.messages == ["Error: Can't read from hullfunc.txt"]
    assert not any(h.functions for h in loaded.hull_functions)
    assert hostkit_module.load(copy_game("sample")).messages == []


def test_the_kits_banner_never_reaches_standard_output(game_dir):
    # The banner comes once per process, at the first start: only a fresh process shows it.
    script = "import hostkit, sys; hostkit.load(sys.argv[1]); hostkit.load(sys.argv[1])"
    result = run([sys.executable, "-c", script, str(game_dir("sample"))])
    assert (result.returncode, result.stdout, result.stderr) == (0, b"", b"")


def test_the_specification_files_come_from_the_root_directory(
        hostkit_module, game_dir, copy_game, tmp_path):
    game = copy_game("varied")
    root = tmp_path / "root"
    root.mkdir()
    for name in SPECIFICATION_FILES:
        shutil.move(game / name, root / name)
    moved = hostkit_module.load(game, root)
    whole = hostkit_module.load(game_dir("varied"))
    assert moved.root_dir == root and moved.game_dir == game
    assert [h.name for h in moved.hulls] == [h.name for h in whole.hulls]
    assert list(moved.planet_names) == list(whole.planet_names)
    assert moved.hulls == whole.hulls and moved.ships == whole.ships


class OwnPath:
    """A path object of the script's own."""

    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return self.path


@pytest.mark.parametrize("given", [
    str, os.fsencode, pathlib.Path, pathlib.PurePosixPath, OwnPath,
])
def test_the_paths_come_back_as_given(hostkit_module, game_dir, given):
    path, root = given(str(game_dir("sample"))), given(".")
    game = hostkit_module.load(path, root)
    assert game.game_dir is path and game.root_dir is root
    assert hostkit_module.load(path).root_dir == "."
    if given is not OwnPath:
        back = pickle.loads(pickle.dumps(game))
        assert back.game_dir == path and type(back.game_dir) is type(path)


def test_a_game_without_a_turn_header_leaves_the_next_one_whole(hostkit_module, game_dir):
    small = hostkit_module.load(game_dir("small"))
    assert small.turn_header is None and small.aux_data is None
    assert len(small.ships) == 0
    sample = hostkit_module.load(game_dir("sample"))
    assert sample.turn_header.turn_number == 42
    assert sample.aux_data.turn_number == 42


# ---- Several games in one process --------------------------------------------------

def snapshot(game):
    """Everything a game answers, as plain data: records and operations."""
    def plain(value):
        if isinstance(value, (bool, int, float, str)) or value is None:
            return value
        if isinstance(value, (tuple, list, frozenset)):
            items = [plain(v) for v in value]
            return sorted(items) if isinstance(value, frozenset) else items
        if hasattr(value, "id") and not callable(value.id):
            return ["record", type(value).__name__, value.id]
        return {name: plain(getattr(value, name)) for name in dir(value)
                if not name.startswith("_") and not callable(getattr(value, name))}

    data = {}
    for family in ("ships", "planets", "starbases", "minefields", "wormholes", "races",
                   "hulls", "engines", "beams", "torpedoes", "planet_coordinates",
                   "hull_functions"):
        data[family] = {str(r.id): {name: plain(getattr(r, name)) for name in dir(r)
                                    if not name.startswith("_") and not callable(getattr(r, name))}
                        for r in getattr(game, family)}
    data["hull_function_masks"] = [[m for _, m in h.items()] for h in game.hull_functions]
    data["planet_names"] = list(game.planet_names)
    data["config"] = [plain(v) for v in game.config.values()]
    data["header"] = plain(game.game_header)
    data["turn"] = plain(game.turn_header)
    aux = game.aux_data
    data["aux"] = None if aux is None else [
        plain(aux.alliance_matrix), [plain(e.order) + [e.points] for e in aux.build_queue],
        [[r.id, r.controller, r.owner] for r in aux.remote_control]]
    data["scores"] = [[[r.race, r.score, plain(r.ship_counts)] for r in game.scores(alt)]
                      for alt in (False, True)]
    data["race_of"] = [game.race_of(p) for p in range(1, 12)]
    data["map"] = plain(game.map)
    queries = []
    for x in range(800, 3300, 97):
        for y in range(800, 3300, 131):
            queries.append([
                game.wrap(x, y), game.distance_squared(x, y, 1000, 2950),
                [p.id for p in game.planets_within(x, y, 60)],
                [s.id for s in game.ships_within(x, y, 40.5)],
                [m.id for m in game.minefields_at(x, y)],
                getattr(game.planet_in_gravity_well(x, y), "id", 0),
            ])
    data["queries"] = queries
    data["orbits"] = [getattr(s.planet, "id", 0) for s in game.ships]
    return data


FRESH = """
import json, sys
sys.path.insert(0, sys.argv[2])
import hostkit, test_load
print(json.dumps(test_load.snapshot(hostkit.load(sys.argv[1]))))
"""


def fresh_snapshot(path):
    """The snapshot of a game loaded alone in a process of its own."""
    here = os.path.dirname(os.path.abspath(__file__))
    result = run([sys.executable, "-c", FRESH, str(path), here])
    assert result.returncode == 0, result.stderr.decode(errors="replace")
    return json.loads(result.stdout)


def as_json(data):
    return json.loads(json.dumps(data))


def test_two_games_at_once_each_answer_as_if_loaded_alone(hostkit_module, game_dir, copy_game):
    first_dir, second_dir = copy_game("varied"), copy_game("wrap")
    first = hostkit_module.load(first_dir)
    second = hostkit_module.load(second_dir)
    # The files may change or go away: the games were copied out.
    shutil.rmtree(first_dir)
    shutil.rmtree(second_dir)
    a, b = as_json(snapshot(first)), as_json(snapshot(second))
    assert a != b
    # Asking one and then the other puts each back into the kit in turn.
    assert as_json(snapshot(first)) == a
    assert a == fresh_snapshot(game_dir("varied"))
    assert b == fresh_snapshot(game_dir("wrap"))


@pytest.mark.parametrize("damage", [
    lambda d: (d / "ship.hst").unlink(),  # a fatal end inside the kit
    lambda d: os.truncate(d / "bdata.hst", 500),  # a step answering 0
])
def test_a_failed_load_leaves_the_games_held_and_the_next_load_whole(
        hostkit_module, game_dir, copy_game, damage):
    held = hostkit_module.load(game_dir("wrap"))
    before = as_json(snapshot(held))
    broken = copy_game("sample")
    damage(broken)
    with pytest.raises(hostkit_module.GameError):
        hostkit_module.load(broken)
    assert as_json(snapshot(held)) == before
    after = hostkit_module.load(game_dir("varied"))
    assert as_json(snapshot(after)) == fresh_snapshot(game_dir("varied"))
