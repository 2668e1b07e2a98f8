"""Loading games: good ones, damaged ones, and several in one process."""

import ctypes
import json
import os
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


# A damage done to a copy of the sample game, the kit's message and its status.
DAMAGED = [
    ("a required file missing", lambda d: (d / "ship.hst").unlink(),
     ["unable to open '{game}/SHIP.HST' for reading"], 255),
    ("a specification file missing", lambda d: (d / "hullspec.dat").unlink(),
     ["unable to open './HULLSPEC.DAT' for reading"], 255),
    ("a short ship file", lambda d: os.truncate(d / "ship.hst", 1000),
     ["Can't read file 'ship.hst'", "Unable to read game data files"], 255),
    ("a short hull file", lambda d: os.truncate(d / "hullspec.dat", 59),
     ["Can't read HULLSPEC.DAT file", "Unable to read global game data"], 255),
    ("a malformed hullfunc.txt line",
     lambda d: write(d / "hullfunc.txt", "%hullfunc\r\nHull = 12\r\nFunction\r\n"),
     ["Malformed assignment in HULLFUNC.TXT line 3"], 255),
    ("a directory for a file", lambda d: ((d / "gen.hst").unlink(), (d / "gen.hst").mkdir()),
     ["unable to open '{game}/gen.hst' for reading: not a regular file"], 255),
]


@pytest.mark.parametrize("name, damage, errors, status", DAMAGED, ids=[c[0] for c in DAMAGED])
def test_a_damaged_game_raises_the_kits_message_and_status(
        hostkit_module, copy_game, capfd, name, damage, errors, status):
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
    assert flushed_output(capfd) == ("", "")


def test_a_malformed_configuration_line_names_it(hostkit_module, copy_game):
    game = copy_game("sample")
    write(game / "pconfig.src", "% korvan\r\nScanRange = 300\r\nRecycleRate\r\n")
    with pytest.raises(hostkit_module.GameError) as caught:
        hostkit_module.load(game)
    assert "line 3" in str(caught.value) and caught.value.status == 255


def test_a_game_that_is_not_there(hostkit_module, tmp_path):
    with pytest.raises(hostkit_module.GameError) as caught:
        hostkit_module.load(tmp_path / "no-such-game", tmp_path / "no-root")
    assert str(caught.value).startswith("unable to open ")
    assert caught.value.status == 255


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
    # An optional file the kit warns about and does without.
    (game / "wormhole.txt").unlink()
    (game / "wormhole.txt").mkdir()
    flushed_output(capfd)
    loaded = hostkit_module.load(game)
    assert flushed_output(capfd) == ("", "")
    assert loaded.messages == [f"Warning: ignoring '{game}/wormhole.txt': not a regular file"]
    assert len(loaded.wormholes) == 0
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
    for name in ("hullspec.dat", "engspec.dat", "beamspec.dat", "torpspec.dat",
                 "truehull.dat", "race.nm", "xyplan.dat", "planet.nm"):
        shutil.move(game / name, root / name)
    moved = hostkit_module.load(game, root)
    whole = hostkit_module.load(game_dir("varied"))
    assert moved.root_dir == str(root) and moved.game_dir == str(game)
    assert [h.name for h in moved.hulls] == [h.name for h in whole.hulls]
    assert list(moved.planet_names) == list(whole.planet_names)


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
