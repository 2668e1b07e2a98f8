"""Every record family of the module against `hostkit dump`, and the shape of the families."""

import enum

import pytest

import dumpmap
from conftest import tool_path

# Games whose every slot the dump reads the way the module does: no wrapping map,
# so a planet in use is a planet present.
DUMPED = ("sample", "varied", "small")


@pytest.fixture(scope="module")
def dumps(game_dir):
    cache = {}

    def get(kind):
        if kind not in cache:
            path = game_dir(kind)
            program = tool_path("hostkit")
            cache[kind] = (dumpmap.dump(program, path, True), dumpmap.dump(program, path, False))
        return cache[kind]

    return get


@pytest.mark.parametrize("kind", DUMPED)
@pytest.mark.parametrize("file", dumpmap.HOST_FILES)
def test_every_file_equals_the_dump(hostkit_module, game_dir, dumps, kind, file):
    game = hostkit_module.load(game_dir(kind))
    all_dump, plain_dump = dumps(kind)
    dumpmap.same_as_dump(game, all_dump, plain_dump, file, hostkit_module)


def test_the_varied_game_leaves_out_and_fills_slots_of_every_family(hostkit_module, game_dir):
    # The comparison above proves little on a family that is full or empty.
    game = hostkit_module.load(game_dir("varied"))
    for family in (game.ships, game.planets, game.starbases, game.minefields,
                   game.aux_data.remote_control):
        assert 0 < len(family) < 500
    assert 0 in game.aux_data.remote_control and 500 in game.aux_data.remote_control
    assert len(game.aux_data.build_queue) == 40
    assert len(game.wormholes) == 12
    assert game.scores().left_out > 10


# Code page 437 bytes the helper wrote, decoded by Python's own codec.
@pytest.mark.parametrize("read, raw", [
    (lambda g: g.races[5].adjective, b"\x90sk\x82ri"),
    (lambda g: g.races[7].long_name, b"The Galmoran \x9d Hegemony"),
    (lambda g: g.hulls[12].name, b"Fr\x82gate \xe0"),
    (lambda g: g.config["GameName"], b"Varied \x8e\x99 Game"),
    (lambda g: g.scores()[5].navrank_label, b"\x90sk\x82ri"),
    (lambda g: g.scores()[11].adjective, b"\x90sk\x82ri"),
])
def test_texts_are_code_page_437_decoded_and_trimmed(hostkit_module, game_dir, read, raw):
    assert read(hostkit_module.load(game_dir("varied"))) == raw.decode("cp437")


def test_a_text_field_ends_at_its_padding_and_at_a_zero_byte(hostkit_module, game_dir):
    game = hostkit_module.load(game_dir("sample"))
    assert game.ships[1].name == "Vessel 1"
    assert game.planet_names[500] == "Planet 500"
    assert game.hulls[1].name == "Scout 1"


def test_enumerations_are_int_enums(hostkit_module, game_dir):
    game = hostkit_module.load(game_dir("varied"))
    for name, size in (("CargoType", 7), ("HullFunction", 20), ("TallyVerdict", 4),
                       ("ConfigType", 8)):
        kind = getattr(hostkit_module, name)
        assert issubclass(kind, enum.IntEnum) and len(kind) == size
        assert kind.__module__ == "hostkit"
    functions = set().union(*(ship.hull_functions for ship in game.ships))
    assert functions and all(type(f) is hostkit_module.HullFunction for f in functions)
    verdicts = {ship.verdict for ship in game.scores().left_out_ships}
    assert verdicts and all(type(v) is hostkit_module.TallyVerdict for v in verdicts)
    assert game.config.parameter("ScanRange").type is hostkit_module.ConfigType.UINT16
    assert game.config.parameter("GameName").type is hostkit_module.ConfigType.STRING
    planet = next(iter(game.planets))
    assert planet.cargo[hostkit_module.CargoType.MONEY] == planet.cargo[6]


@pytest.mark.parametrize("kind, name, value, assigned", [
    ("varied", "AllowWormholes", True, True),
    ("varied", "AllowWraparoundMap", False, False),
    ("wrap", "AllowWraparoundMap", True, True),
    ("wrap", "WraparoundRectangle", (1000, 2900, 3000, 1500), True),
    ("varied", "ScanRange", (300, 310, 320, 330, 340, 350, 360, 370, 380, 390, 400), True),
    ("varied", "PlayerRace", (2, 1, 3, 4, 11, 6, 7, 8, 9, 10, 5), True),
    ("varied", "RecycleRate", 80, True),
    ("sample", "GravityWellRange", 3, False),
])
def test_configuration_values_are_typed(hostkit_module, game_dir, kind, name, value, assigned):
    config = hostkit_module.load(game_dir(kind)).config
    assert config[name] == value and type(config[name]) is type(value)
    assert config.is_set(name) is assigned
    assert name in config and config.get(name) == value


def test_configuration_is_a_mapping_in_the_kits_order(hostkit_module, game_dir):
    config = hostkit_module.load(game_dir("sample")).config
    names = list(config)
    assert len(names) == len(config) == 223 == len(set(names))
    assert config.keys() == names
    assert [v for _, v in config.items()] == config.values()
    assert not config.is_set("AllowMinefields")
    assert config.get("NoSuchParameter", 7) == 7 and "NoSuchParameter" not in config


def test_a_record_is_its_value(hostkit_module, game_dir):
    game = hostkit_module.load(game_dir("sample"))
    again = hostkit_module.load(game_dir("sample"))
    other = hostkit_module.load(game_dir("other"))
    assert game.ships[1] == game.ships[1] and hash(game.ships[1]) == hash(game.ships[1])
    assert game.ships[1] != game.ships[2]
    # The same record of another load of the same files is equal; of other files, not.
    assert game.ships[1] == again.ships[1] and hash(game.ships[1]) == hash(again.ships[1])
    assert any(s != other.ships.get(s.id) for s in game.ships)
    assert len({ship for ship in game.ships} | set(again.ships)) == len(game.ships)


def test_a_record_outlives_its_game_object(hostkit_module, game_dir):
    ship = hostkit_module.load(game_dir("sample")).ships[1]
    import gc

    gc.collect()
    assert ship.name == "Vessel 1" and ship.planet is not None


@pytest.mark.parametrize("read, shows", [
    (lambda g: g.ships[1], ["Ship 1", "'Vessel 1'", "owner 11", "hull 55", "(1088, 1296)"]),
    (lambda g: g.planets[3], ["Planet 3", "'Planet 3'", "owner 3"]),
    (lambda g: g.starbases[3], ["Starbase 3", "owner 3"]),
    (lambda g: g.minefields[5], ["Minefield 5", "12500 units", "web"]),
    (lambda g: g.hulls[12], ["Hull 12", "'Courier 12'", "tech 2"]),
    (lambda g: g.hull_functions[12], ["HullFunctions 12", "Cloak"]),
    (lambda g: g.races[3], ["Race 3", "'Calvessan'"]),
    (lambda g: g.turn_header, ["turn 42"]),
    (lambda g: g.scores()[1], ["RaceScore 1", "race 1 'Aurelian'", "27 ships", "score 171"]),
    (lambda g: g.ships, ["Ships", "300"]),
    (lambda g: g, ["Game", "turn 42", "300 ships"]),
])
def test_repr_shows_what_a_record_is(hostkit_module, game_dir, read, shows):
    text = repr(read(hostkit_module.load(game_dir("sample"))))
    for part in shows:
        assert part in text, text
