"""Editing a game from Python: assigned fields checked by their declarations, saved with
the kit's save engine (checked first, locked, backed up), copied elsewhere."""

import os
import pathlib
import pickle
import re
import subprocess
import time

import pytest

from conftest import ROOT, tool_path

# ship.hst: a leading word, then 500 records of 107 bytes; in a record the owner
# is bytes 2-3 and the name bytes 45-64.
SHIP_SIZE, OWNER_AT, NAME_AT = 107, 2, 45


def ship_offset(ship, at):
    return 2 + (ship - 1) * SHIP_SIZE + at


def snapshot(path):
    """Every file of a directory: bytes and modification time."""
    return {p.name: (p.read_bytes(), p.stat().st_mtime_ns) for p in sorted(path.iterdir())}


def changed_offsets(old, new):
    assert len(old) == len(new)
    return [i for i in range(len(old)) if old[i] != new[i]]


def settable(cls):
    return [name for name, value in vars(cls).items()
            if isinstance(value, property) and value.fset is not None]


# ---- Assigning -------------------------------------------------------------------

@pytest.mark.parametrize("read, attribute, value", [
    (lambda g: g.ships[1], "owner", 3),
    (lambda g: g.ships[1], "name", "Star Wisp \u00e9\u00df"),
    (lambda g: g.ships[1], "friendly_code", "abc"),
    (lambda g: g.ships[1], "waypoint_dx", -17),
    (lambda g: g.ships[1], "unload", (1, 2, 3, 4, 5, 6)),
    (lambda g: g.planets[3], "cargo", [7, 6, 5, 4, 3, 2, 1]),
    (lambda g: g.planets[3], "name", "New Calvessa"),
    (lambda g: g.starbases[3], "tech", (10, 9, 8, 7)),
    (lambda g: g.minefields[5], "units", 99999),
    (lambda g: g.hulls[12], "name", "Courier Mk 2"),
    (lambda g: g.engines[9], "fuel_use", tuple(range(9))),
    (lambda g: g.beams[10], "kill_power", 77),
    (lambda g: g.torpedoes[10], "launcher_cost", 55),
    (lambda g: g.planet_coordinates[500], "x", 2000),
    (lambda g: g.races[3], "adjective", "Calvessic"),
    (lambda g: g.races[3], "true_hulls", tuple(range(1, 21))),
    (lambda g: g.game_header, "player_active", (1, 0) * 5 + (1,)),
    (lambda g: g.turn_header, "timestamp", "01-02-202703:04:05"),
])
def test_an_assigned_field_reads_back_and_marks_the_game(hostkit_module, game_dir, read,
                                                        attribute, value):
    game = hostkit_module.load(game_dir("sample"))
    record = read(game)
    assert not game.edited and getattr(record, attribute) != (
        tuple(value) if isinstance(value, list) else value)
    setattr(record, attribute, value)
    expected = tuple(value) if isinstance(value, list) else value
    assert getattr(record, attribute) == expected and getattr(read(game), attribute) == expected
    assert game.edited
    # Another load of the same files does not see it.
    assert getattr(read(hostkit_module.load(game_dir("sample"))), attribute) != expected


def test_an_enumeration_takes_its_names_too(hostkit_module, game_dir):
    game = hostkit_module.load(game_dir("sample"))
    field = next(f for f in game.minefields if f.type == 0)
    field.type = "web"
    assert field.type == 1
    field.type = "Normal"
    assert field.type == 0
    with pytest.raises(ValueError, match="type must be normal"):
        field.type = "woven"


BAD = [
    # (record, attribute, value, error, message)
    (lambda g: g.ships[1], "owner", 12, ValueError, "owner must be 0 to 11"),
    (lambda g: g.ships[1], "owner", -1, ValueError, "owner must be 0 to 11"),
    (lambda g: g.ships[1], "owner", 2 ** 80, ValueError, "owner must be 0 to 11"),
    (lambda g: g.ships[1], "owner", "3", TypeError, "owner takes an int, not str"),
    (lambda g: g.ships[1], "owner", 3.0, TypeError, "owner takes an int, not float"),
    (lambda g: g.ships[1], "owner", None, TypeError, "owner takes an int"),
    (lambda g: g.ships[1], "owner", True, TypeError, "owner takes an int, not bool"),
    (lambda g: g.ships[1], "warp", 10, ValueError, "warp must be 0 to 9"),
    (lambda g: g.ships[1], "hull", 0, ValueError, "hull must be 1 to 105"),
    (lambda g: g.ships[1], "waypoint_dx", 32768, ValueError, "waypoint_dx must be -32768 to 32767"),
    (lambda g: g.ships[1], "name", 5, TypeError, "name takes a str, not int"),
    (lambda g: g.ships[1], "name", b"Wisp", TypeError, "name takes a str, not bytes"),
    (lambda g: g.ships[1], "name", "x" * 21, ValueError, "name"),
    (lambda g: g.ships[1], "name", "\u4e00", ValueError, "name"),
    (lambda g: g.ships[1], "name", "a\0b", ValueError, "zero byte"),
    (lambda g: g.ships[1], "name", "\udcff", ValueError, "name"),
    (lambda g: g.ships[1], "friendly_code", "abcd", ValueError, "friendly_code"),
    (lambda g: g.ships[1], "unload", (1, 2, 3), ValueError, "unload takes 6 values, not 3"),
    (lambda g: g.ships[1], "unload", (1, 2, 3, 4, 5, 2 ** 16), ValueError, "unload must be"),
    (lambda g: g.ships[1], "unload", (1, 2, 3, 4, 5, "6"), TypeError, "unload takes an int"),
    (lambda g: g.ships[1], "unload", 7, TypeError, "unload takes a sequence of 6 ints"),
    (lambda g: g.ships[1], "unload", "123456", TypeError, "unload takes a sequence"),
    (lambda g: g.planets[3], "name", "x" * 21, ValueError, "name"),
    (lambda g: g.planets[3], "owner", 12, ValueError, "owner must be 0 to 11"),
    (lambda g: g.game_header, "kept_bytes1", (256,) * 24, ValueError, "kept_bytes1 must be 0 to 255"),
]


@pytest.mark.parametrize("read, attribute, value, error, message", BAD)
def test_a_bad_value_is_refused_and_changes_nothing(hostkit_module, game_dir, read, attribute,
                                                   value, error, message):
    game = hostkit_module.load(game_dir("sample"))
    record = read(game)
    before = record.asdict()
    with pytest.raises(error) as caught:
        setattr(record, attribute, value)
    assert type(caught.value) is error and message in str(caught.value)
    assert record.asdict() == before and not game.edited


def test_a_bad_value_after_a_good_one_leaves_the_good_one(hostkit_module, game_dir):
    game = hostkit_module.load(game_dir("sample"))
    ship = game.ships[1]
    ship.unload = (1, 1, 1, 1, 1, 1)
    with pytest.raises(ValueError):
        ship.unload = (2, 2, 2, 2, 2, -1)
    assert ship.unload == (1, 1, 1, 1, 1, 1)


def test_the_map_operations_see_the_edits_at_once(hostkit_module, game_dir):
    game = hostkit_module.load(game_dir("sample"))
    other = hostkit_module.load(game_dir("other"))
    ship = game.ships[1]
    assert ship not in game.ships_at(2999, 2998)
    ship.x, ship.y = 2999, 2998
    # Also after another game was in the kit.
    assert other.ships_at(2999, 2998) == []
    assert [s.id for s in game.ships_at(2999, 2998)] == [1]
    game.planet_coordinates[3].x = 1234
    assert [p.id for p in game.planets_within(1234, game.planet_coordinates[3].y, 0)] == [3]


def test_race_names_are_shown_as_the_kit_shows_them(hostkit_module, copy_game):
    path = copy_game("sample")
    before = (path / "race.nm").read_bytes()
    game = hostkit_module.load(path)
    race = game.races[3]
    race.short_name = ""
    assert race.short_name == "NoName" and game.edited
    race.adjective = "Calvessic"
    assert game.scores()[3].adjective == "Calvessic"
    # What a blank name shows is no edit of it.
    other = game.races[4]
    other.short_name = ""
    other.short_name = "NoName"
    game.save()
    again = hostkit_module.load(path)
    assert again.races == game.races and again.races[3].short_name == "NoName"
    assert again.races[4].short_name == "NoName"
    # race.nm holds every long name, then every short name, then every adjective.
    short, adjective = 11 * 30, 11 * 30 + 11 * 20
    allowed = {*range(short + 2 * 20, short + 4 * 20), *range(adjective + 2 * 12, adjective + 3 * 12)}
    after = (path / "race.nm").read_bytes()
    assert after[short + 2 * 20:short + 3 * 20] == b" " * 20
    assert after[adjective + 2 * 12:adjective + 3 * 12] == b"Calvessic   "
    assert set(changed_offsets(before, after)) <= allowed


def test_what_is_not_a_field_stays_read_only(hostkit_module, game_dir):
    game = hostkit_module.load(game_dir("sample"))
    for record, attribute in ((game.ships[1], "waypoint"), (game.ships[1], "id"),
                              (game.planets[3], "temperature"), (game.starbases[3], "build"),
                              (game.aux_data, "turn_number"), (game.races[3], "id"),
                              (game.game_header, "has_password")):
        with pytest.raises(AttributeError):
            setattr(record, attribute, getattr(record, attribute))
    assert not game.edited


def test_assigning_what_every_member_shows_changes_nothing(hostkit_module, game_dir, tmp_path):
    # The varied game holds values outside the declared ranges and texts with odd
    # padding: shown values written back are no edits, however they are stored.
    game = hostkit_module.load(game_dir("varied"))
    records = [*game.ships, *game.planets, *game.starbases, *game.minefields, *game.hulls,
               *game.engines, *game.beams, *game.torpedoes, *game.planet_coordinates,
               *game.aux_data.build_queue, game.game_header, game.turn_header]
    assigned = 0
    for record in records:
        for attribute in settable(type(record)):
            setattr(record, attribute, getattr(record, attribute))
            assigned += 1
    assert assigned > 10000 and not game.edited
    target = tmp_path / "copy"
    target.mkdir()
    game.save(to=target)
    for name, (data, _) in snapshot(game_dir("varied")).items():
        assert (target / name).read_bytes() == data, name


# ---- Saving in place -----------------------------------------------------------

def test_a_save_changes_exactly_the_edited_bytes(hostkit_module, copy_game):
    path = copy_game("sample")
    before = snapshot(path)
    game = hostkit_module.load(path)
    ship = game.ships[17]
    ship.owner = 3
    ship.name = "Star Wisp"
    assert game.save() == []
    after = snapshot(path)
    old, new = before["ship.hst"][0], after["ship.hst"][0]
    name = "Star Wisp".ljust(20).encode()
    assert new[ship_offset(17, OWNER_AT):ship_offset(17, OWNER_AT) + 2] == b"\x03\x00"
    assert new[ship_offset(17, NAME_AT):ship_offset(17, NAME_AT) + 20] == name
    edited = set(range(ship_offset(17, OWNER_AT), ship_offset(17, OWNER_AT) + 2)) | set(
        range(ship_offset(17, NAME_AT), ship_offset(17, NAME_AT) + 20))
    assert changed_offsets(old, new) and set(changed_offsets(old, new)) <= edited
    # The old file is the backup; no other file was written.
    assert after.pop("ship.hst.bak")[0] == old
    assert {n: v for n, v in after.items() if n != "ship.hst"} == {
        n: v for n, v in before.items() if n != "ship.hst"}
    # The game is the saved one now, and so is a new load.
    assert not game.edited and game.ships[17].name == "Star Wisp"
    again = hostkit_module.load(path)
    assert again.ships[17].owner == 3 and again.ships[17].name == "Star Wisp"
    assert again.ships == game.ships


def test_a_save_writes_only_the_files_with_edits(hostkit_module, copy_game):
    path = copy_game("varied")
    before = snapshot(path)
    game = hostkit_module.load(path)
    game.planets[next(iter(game.planets)).id].mines = 321
    game.hulls[3].crew = 12
    game.aux_data.build_queue[39].owner = 4
    game.save()
    after = snapshot(path)
    written = {n for n in after if n not in before or after[n] != before[n]}
    assert written == {"pdata.hst", "pdata.hst.bak", "hullspec.dat", "hullspec.dat.bak",
                       "auxdata.hst", "auxdata.hst.bak"}
    again = hostkit_module.load(path)
    assert again.hulls[3].crew == 12 and again.hulls == game.hulls
    assert again.planets == game.planets
    assert again.aux_data.build_queue[39].owner == 4
    assert again.aux_data.build_queue == game.aux_data.build_queue
    # The queue's entries: 26 bytes each from 1879 on, the owner in bytes 16-17.
    owner = 1879 + 26 * 39 + 16
    assert changed_offsets(before["auxdata.hst"][0], after["auxdata.hst"][0]) and set(
        changed_offsets(before["auxdata.hst"][0], after["auxdata.hst"][0])) <= {owner, owner + 1}


def test_a_save_without_edits_writes_nothing(hostkit_module, copy_game):
    path = copy_game("sample")
    before = snapshot(path)
    game = hostkit_module.load(path)
    assert game.save() == [] and snapshot(path) == before
    # Nor does a second save after one that wrote.
    game.ships[1].crew = 7
    game.save()
    once = snapshot(path)
    game.save()
    assert snapshot(path) == once
    # Setting a field back to its value as loaded writes nothing either.
    game.ships[1].crew = 8
    game.ships[1].crew = 7
    assert game.edited
    game.save()
    assert snapshot(path) == once and not game.edited


def test_a_save_without_backup_keeps_no_old_file(hostkit_module, copy_game):
    path = copy_game("sample")
    game = hostkit_module.load(path)
    game.ships[1].crew = 9
    game.save(backup=False)
    names = {p.name for p in path.iterdir()}
    assert "ship.hst.bak" not in names and hostkit_module.load(path).ships[1].crew == 9
    assert not [n for n in names if ".tmp-" in n or n.endswith(".intent")]


def test_a_file_changed_since_the_load_is_not_overwritten(hostkit_module, copy_game):
    path = copy_game("sample")
    game = hostkit_module.load(path)
    other = hostkit_module.load(path)
    other.ships[2].crew = 11
    other.save()
    changed = snapshot(path)
    game.ships[1].crew = 77
    with pytest.raises(hostkit_module.GameError) as caught:
        game.save()
    assert caught.value.code == "save-failed" and "changed since it was loaded" in str(caught.value)
    assert snapshot(path) == changed and game.edited
    ships = hostkit_module.load(path).ships
    assert (ships[1].crew, ships[2].crew) == (10, 11)


def test_a_freed_slot_leaves_the_game_at_the_save(hostkit_module, copy_game):
    path = copy_game("sample")
    game = hostkit_module.load(path)
    ship = game.ships[2]
    ship.owner = 0
    assert 2 in game.ships
    game.save()
    assert 2 not in game.ships and 2 not in hostkit_module.load(path).ships
    with pytest.raises(KeyError, match="no ship 2"):
        ship.name


def test_a_load_completes_a_save_cut_short_first(hostkit_module, copy_game):
    # A save killed after its intent record: the new ship.hst still under its
    # temporary name. The load completes it and reads the new files.
    path = copy_game("sample")
    data = bytearray((path / "ship.hst").read_bytes())
    data[ship_offset(1, OWNER_AT)] = 4
    (path / "ship.hst.tmp-Ab12Cd").write_bytes(data)
    (path / "hostkit-save.intent").write_text(
        "hostkit save intent\nship.hst.tmp-Ab12Cd ship.hst -\nend 1\n")
    game = hostkit_module.load(path)
    assert game.ships[1].owner == 4
    assert sorted(p.name for p in path.iterdir() if "tmp" in p.name or "intent" in p.name) == []
    game.ships[1].owner = 5
    game.save()
    assert hostkit_module.load(path).ships[1].owner == 5


# ---- The check before writing ----------------------------------------------------

def stale_turn(game):
    # auxdata.hst names the turn of nextturn.hst: another turn makes the load fail.
    game.turn_header.turn_number = 41


def test_an_edit_the_load_refuses_writes_nothing(hostkit_module, copy_game):
    path = copy_game("sample")
    before = snapshot(path)
    game = hostkit_module.load(path)
    game.ships[1].owner = 2
    stale_turn(game)
    with pytest.raises(hostkit_module.GameError) as caught:
        game.save()
    error = caught.value
    assert error.code == "check-failed" and error.file == "auxdata.hst"
    assert "turn 42" in str(error) and any("turn 42" in line for line in error.messages)
    assert snapshot(path) == before
    # The game keeps its edits, and the refusal holds for a copy too.
    assert game.edited and game.ships[1].owner == 2
    target = path.parent / "refused-copy"
    target.mkdir()
    with pytest.raises(hostkit_module.GameError):
        game.save(to=target)
    assert list(target.iterdir()) == []


def test_force_writes_what_the_load_refuses(hostkit_module, copy_game):
    path = copy_game("sample")
    game = hostkit_module.load(path)
    stale_turn(game)
    game.ships[1].owner = 2
    with pytest.raises(hostkit_module.GameError) as caught:
        game.save(force=True)  # written, but the game does not load again
    assert caught.value.code == "reload-failed" and caught.value.file == "auxdata.hst"
    # What was written is no edit of the game any more; the game cannot be saved again.
    assert not game.edited
    with pytest.raises(hostkit_module.GameError) as caught:
        game.save()
    assert caught.value.code == "not-loaded" and "load it again" in str(caught.value)
    with pytest.raises(hostkit_module.GameError) as caught:
        hostkit_module.load(path)
    assert caught.value.file == "auxdata.hst"
    with open(path / "ship.hst", "rb") as f:
        data = f.read()
    assert data[ship_offset(1, OWNER_AT)] == 2


def test_force_returns_the_refused_loads_messages(hostkit_module, copy_game):
    path = copy_game("sample")
    game = hostkit_module.load(path)
    stale_turn(game)
    target = path.parent / "forced-copy"
    target.mkdir()
    messages = game.save(to=target, force=True)
    assert any("turn 42" in line for line in messages)
    with pytest.raises(hostkit_module.GameError):
        hostkit_module.load(target)


# ---- Copies --------------------------------------------------------------------

def test_a_copy_is_byte_exact_but_for_the_edits(hostkit_module, game_dir, copy_game, tmp_path):
    path = copy_game("varied")
    before = snapshot(path)
    game = hostkit_module.load(path)
    plain = tmp_path / "plain"
    plain.mkdir()
    game.save(to=plain)
    assert {n: v[0] for n, v in snapshot(plain).items()} == {n: v[0] for n, v in before.items()}
    ship = next(iter(game.ships))
    ship.name = "Copied"
    edited = tmp_path / "edited"
    edited.mkdir()
    game.save(to=edited)
    copy = snapshot(edited)
    for name, (data, _) in before.items():
        if name != "ship.hst":
            assert copy[name][0] == data, name
    assert set(changed_offsets(before["ship.hst"][0], copy["ship.hst"][0])) <= set(
        range(ship_offset(ship.id, NAME_AT), ship_offset(ship.id, NAME_AT) + 20))
    assert hostkit_module.load(edited).ships[ship.id].name == "Copied"
    # The game's own files are untouched and the edit is still to be saved.
    assert snapshot(path) == before and game.edited


def test_a_copy_into_the_games_own_directory_is_a_save_in_place(hostkit_module, copy_game):
    path = copy_game("sample")
    game = hostkit_module.load(path)
    game.ships[1].crew = 5
    game.save(to=path / ".." / path.name)
    assert not game.edited and (path / "ship.hst.bak").exists()
    assert hostkit_module.load(path).ships[1].crew == 5


def test_a_copy_takes_the_files_found_in_the_root_directory(hostkit_module, copy_game,
                                                           tmp_path):
    path = copy_game("sample")
    root = tmp_path / "root"
    root.mkdir()
    for name in ("hullspec.dat", "engspec.dat"):
        os.rename(path / name, root / name)
    game = hostkit_module.load(path, root)
    game.hulls[1].crew = 3
    target = tmp_path / "copy"
    target.mkdir()
    game.save(to=target)
    assert (target / "engspec.dat").read_bytes() == (root / "engspec.dat").read_bytes()
    assert hostkit_module.load(target).hulls[1].crew == 3
    # In place, a shared file is never written.
    before = snapshot(root)
    with pytest.raises(hostkit_module.GameError) as caught:
        game.save()
    assert caught.value.code == "save-failed" and snapshot(root) == before


# ---- The configuration ---------------------------------------------------------

def test_a_configuration_parameter_is_set_in_its_line(hostkit_module, copy_game):
    path = copy_game("varied")
    text = (path / "pconfig.src").read_bytes()
    game = hostkit_module.load(path)
    game.set_config("RecycleRate", 55)
    game.set_config("ScanRange", tuple(range(200, 211)))
    game.set_config("AllowMinefields", False)
    assert game.config["RecycleRate"] == 55 and game.config["ScanRange"] == tuple(range(200, 211))
    assert game.config["AllowMinefields"] is False and game.config.is_set("AllowMinefields")
    assert game.edited
    game.save()
    new = (path / "pconfig.src").read_bytes()
    assert new.replace(b"RecycleRate = 55", b"RecycleRate = 80").replace(
        b"ScanRange = " + ", ".join(map(str, range(200, 211))).encode(),
        b"ScanRange = 300, 310, 320, 330, 340, 350, 360, 370, 380, 390, 400").replace(
        b"AllowMinefields = No\r\n", b"") == text
    again = hostkit_module.load(path)
    assert again.config == game.config and again.config["RecycleRate"] == 55


@pytest.mark.parametrize("name, value, error", [
    ("RecycleRate", "many", ValueError),
    ("RecycleRate", 2 ** 40, ValueError),
    ("AllowMinefields", "perhaps", ValueError),
    ("NoSuchParameter", 1, KeyError),
    (7, 1, TypeError),
    ("RecycleRate", 1.5, TypeError),
    ("GameName", "a\nb", ValueError),
])
def test_a_refused_configuration_value_changes_nothing(hostkit_module, copy_game, name, value,
                                                      error):
    path = copy_game("varied")
    before = snapshot(path)
    game = hostkit_module.load(path)
    config = dict(game.config)
    with pytest.raises(error):
        game.set_config(name, value)
    assert dict(game.config) == config and not game.edited
    game.save()
    assert snapshot(path) == before


# ---- The lock, pickles ----------------------------------------------------------

def test_a_save_waits_for_the_lock_and_then_fails(hostkit_module, copy_game):
    path = copy_game("sample")
    before = snapshot(path)
    game = hostkit_module.load(path)
    game.ships[1].crew = 1
    holder = subprocess.Popen([tool_path("helper"), "lock", str(path)], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE)
    try:
        assert holder.stdout.readline() == b"locked\n"
        started = time.monotonic()
        with pytest.raises(hostkit_module.GameError) as caught:
            game.save(wait=0.3)
        assert time.monotonic() - started >= 0.25
        assert caught.value.code == "save-failed" and "in use" in str(caught.value)
        assert snapshot(path) == before and game.edited
    finally:
        holder.stdin.close()
        holder.wait(timeout=60)
    game.save(wait=0.3)
    assert hostkit_module.load(path).ships[1].crew == 1


def lock_is_free(hostkit_module, path):
    result = subprocess.run([tool_path("helper"), "lock", str(path)], input=b"",
                            capture_output=True, timeout=60)
    return result.returncode == 0 and result.stdout == b"locked\n"


def test_a_load_leaves_the_lock_free_however_it_ends(hostkit_module, copy_game):
    path = copy_game("sample")
    game = hostkit_module.load(path)
    assert lock_is_free(hostkit_module, path)
    os.truncate(path / "ship.hst", 1000)
    with pytest.raises(hostkit_module.GameError):
        hostkit_module.load(path)
    assert lock_is_free(hostkit_module, path)
    assert game.ships[1].name == "Vessel 1"


def test_a_game_loaded_while_another_run_holds_the_lock_cannot_be_saved(hostkit_module,
                                                                       copy_game):
    path = copy_game("sample")
    holder = subprocess.Popen([tool_path("helper"), "lock", str(path)], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE)
    try:
        assert holder.stdout.readline() == b"locked\n"
        # The load waits as navrank does, then loads without the files' images.
        game = hostkit_module.load(path)
    finally:
        holder.stdin.close()
        holder.wait(timeout=60)
    assert game.ships[1].name == "Vessel 1" and game.messages == []
    game.ships[1].name = "Late"
    with pytest.raises(hostkit_module.GameError) as caught:
        game.save()
    assert caught.value.code == "not-loaded" and "in use by another run" in str(caught.value)


def test_a_game_from_a_pickle_is_edited_but_not_saved(hostkit_module, copy_game):
    path = copy_game("sample")
    before = snapshot(path)
    game = hostkit_module.load(path)
    game.ships[1].name = "Pickled"
    back = pickle.loads(pickle.dumps(game))
    assert back.ships[1].name == "Pickled"
    back.ships[2].name = "Also"
    for call in (back.save, lambda: back.set_config("RecycleRate", 1)):
        with pytest.raises(hostkit_module.GameError) as caught:
            call()
        assert caught.value.code == "not-loaded" and "load it from its directory" in str(
            caught.value)
    assert snapshot(path) == before


@pytest.mark.parametrize("wait", [-1, float("nan"), "1"])
def test_a_bad_wait_is_refused(hostkit_module, game_dir, wait):
    game = hostkit_module.load(game_dir("sample"))
    with pytest.raises((ValueError, TypeError)):
        game.save(wait=wait)


# ---- The guide and the stubs ------------------------------------------------------

def test_the_guides_editing_example_runs(hostkit_module, copy_game, tmp_path):
    text = (ROOT / "docs" / "python.md").read_text(encoding="utf-8")
    section = text[text.index("## Editing and saving"):]
    code = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    path = copy_game("sample")
    copy = tmp_path / "alpha-copy"
    copy.mkdir()
    code = code.replace('"/srv/games/alpha-copy"', repr(str(copy))).replace(
        '"/srv/games/alpha"', repr(str(path)))
    exec(compile(code, "python.md", "exec"), {})
    for where in (path, copy):
        ship = hostkit_module.load(where).ships[17]
        assert (ship.owner, ship.name) == (3, "Star Wisp")
    assert (path / "ship.hst.bak").exists()


def test_the_stubs_mark_exactly_the_settable_members(hostkit_module):
    import ast

    stub = pathlib.Path(hostkit_module.__file__).with_name("__init__.pyi")
    tree = ast.parse(stub.read_text(encoding="utf-8"))
    declared = {}
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            declared[node.name] = {
                item.name for item in node.body if isinstance(item, ast.FunctionDef) and any(
                    isinstance(d, ast.Attribute) and d.attr == "setter"
                    for d in item.decorator_list)}
    runtime = {name: set(settable(getattr(hostkit_module, name))) for name in declared
               if isinstance(getattr(hostkit_module, name, None), type)}
    assert {n: s for n, s in runtime.items() if s} == {n: s for n, s in declared.items() if s}
    assert {"owner", "name", "unload"} <= runtime["Ship"]


# Each class and the record kinds (as the dump's schema names them) its fields are of.
KINDS = {"Ship": ["ship"], "Planet": ["planet", "planet_name"], "Starbase": ["starbase"],
         "Minefield": ["minefield"], "Hull": ["hull"], "Engine": ["engine"], "Beam": ["beam"],
         "Torpedo": ["torpedo"], "PlanetCoordinates": ["planet_location"],
         "GameHeader": ["game_header"], "TurnHeader": ["turn_header"],
         "BuildQueueEntry": ["build_queue_entry"], "Race": ["race_name", "true_hull"]}
# Members named otherwise than the declaration: aliases of a declared field.
ALIASES = {("Planet", "number")}


def test_settable_members_are_the_declared_fields_with_their_descriptions(hostkit_module):
    import json

    schema = json.loads((ROOT / "docs" / "dump.schema.json").read_text(encoding="utf-8"))
    for name, kinds in KINDS.items():
        cls = getattr(hostkit_module, name)
        declared = {}
        for kind in kinds:
            for key, member in schema["$defs"][kind]["properties"].items():
                if "description" in member:
                    declared[key] = member["description"]
        members = set(settable(cls)) - {m for c, m in ALIASES if c == name}
        assert members, name
        for member in members:
            assert vars(cls)[member].__doc__ == declared.get(member), f"{name}.{member}"
    assert {n for n, c in vars(hostkit_module).items()
            if isinstance(c, type) and settable(c)} == set(KINDS)
