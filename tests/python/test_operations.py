"""The kit's operations through the module, against the kit's own answers: the helper
(C++ on the kit) for the map, navrank's table for the scores."""

import math
import random
import re
import shutil

import pytest

from conftest import run, tool_path

MAP_GAMES = ("varied", "wrap", "sample")


def ids(records):
    return " ".join(str(r.id) for r in records)


def queries_for(game, seed):
    """Query lines in the helper's language, over points the game's objects lie at
    and around, and the module's answer to each, formatted as the helper formats it."""
    rng = random.Random(seed)
    ships = [s for s in game.ships]
    planets = [p for p in game.planets]
    fields = [m for m in game.minefields]
    lines = []

    def add(line, answer):
        lines.append((line, answer))

    def near(x, y, spread):
        return x + rng.randint(-spread, spread), y + rng.randint(-spread, spread)

    extremes = [-32768, -32767, -2001, -1, 0, 999, 1000, 1001, 1999, 2000, 2001, 2999, 3000,
                3001, 5000, 10000, 32767]
    for _ in range(150):
        x, y = rng.choice(extremes + [rng.randint(-4000, 14000)]), rng.randint(-4000, 14000)
        add(f"wrap {x} {y}", "%d %d" % game.wrap(x, y))
        assert game.wrap(x, y) == (game.wrap_x(x), game.wrap_y(y))
        d = rng.choice(extremes + [rng.randint(-9000, 9000)])
        add(f"dx {d}", str(game.wrap_dx(d)))
        add(f"dy {d}", str(game.wrap_dy(d)))
        add(f"inside {x} {y}", str(int(game.is_inside_map(x, y))))
        x2, y2 = rng.randint(-2000, 12000), rng.randint(-2000, 12000)
        add(f"dist2 {x} {y} {x2} {y2}", str(game.distance_squared(x, y, x2, y2)))
        add(f"dist {x} {y} {x2} {y2}", repr(game.distance(x, y, x2, y2)))
        r = rng.choice([0, 1, 500, 1500, 65535, rng.randint(0, 3000)])
        add(f"within {x} {y} {x2} {y2} {r}", str(int(game.is_within_distance(x, y, x2, y2, r))))
    for _ in range(150):
        planet = rng.choice(planets)
        px, py = planet.x, planet.y
        x, y = near(px, py, 120)
        r = rng.choice([0, 1, 10, 60, 200, 2000])
        add(f"planets_within {x} {y} {r}", ids(game.planets_within(x, y, r)))
        radius = rng.choice([0.0, 0.4, 0.5, 2.5, 2.49, 40.5, 150.0, 100000.0, -1.0])
        add(f"ships_within {x} {y} {radius!r}", ids(game.ships_within(x, y, radius)))
        gx, gy = near(px, py, 4)
        add(f"gravity {gx} {gy}", str(getattr(game.planet_in_gravity_well(gx, gy), "id", 0)))
        add(f"planet_at {px} {py}", str(getattr(game.planet_at(px, py), "id", 0)))
        ship = rng.choice(ships)
        add(f"ships_at {ship.x} {ship.y}", ids(game.ships_at(ship.x, ship.y)))
        field = rng.choice(fields)
        fx, fy = near(field.x, field.y, 250)
        extra = rng.choice([0, 0, 5, 100])
        add(f"minefields_covering {fx} {fy} {extra}", ids(game.minefields_covering(fx, fy, extra)))
        if extra == 0:
            assert ids(game.minefields_at(fx, fy)) == lines[-1][1]
        add(f"minefields_overlapping {field.id}", ids(game.minefields_overlapping(field.id)))
    for ship in ships:
        add(f"planet_at_ship {ship.id}", str(getattr(ship.planet, "id", 0)))
        add(f"functions {ship.id}", " ".join(str(int(f)) for f in sorted(ship.hull_functions)))
        add(f"cloaked {ship.id}", str(int(ship.cloaked)))
    for planet in planets:
        add(f"ships_at_planet {planet.id}", ids(planet.ships))
    for player in range(1, 12):
        add(f"race {player}", str(game.race_of(player)))
    return lines


@pytest.mark.parametrize("kind", MAP_GAMES)
def test_every_query_answers_as_the_kit_does(hostkit_module, game_dir, helper_answers, kind):
    game = hostkit_module.load(game_dir(kind))
    # Another game in the kit in between: the queries must put this one back.
    hostkit_module.load(game_dir("other"))
    lines = queries_for(game, seed=hash(kind) & 0xFFFF)
    kit = helper_answers(game_dir(kind), [line for line, _ in lines])
    wrong = [(line, ours, theirs) for (line, ours), theirs in zip(lines, kit)
             if (float(ours) != float(theirs) if line.startswith("dist ") else ours != theirs)]
    assert wrong == []
    # The queries found something: an empty answer everywhere would agree too.
    assert sum(1 for (line, ours) in lines if line.startswith("planets_within") and ours) > 20
    assert sum(1 for (line, ours) in lines if line.startswith("gravity") and ours != "0") > 5


def test_the_map_wraps_only_when_the_game_says_so(hostkit_module, game_dir):
    flat = hostkit_module.load(game_dir("varied"))
    round_ = hostkit_module.load(game_dir("wrap"))
    assert not flat.map.wrap_enabled and flat.wrap(3500, 500) == (3500, 500)
    assert flat.distance_squared(1000, 1000, 2900, 1000) == 1900 ** 2
    # The corners come in either order; the axes differ, so x never stands in for y.
    m = round_.map
    assert (m.wrap_enabled, m.min_x, m.max_x, m.min_y, m.max_y) == (True, 1000, 3000, 1500, 2900)
    assert (m.width, m.height, m.half_width, m.half_height) == (2000, 1400, 1000, 700)
    assert round_.wrap(3500, 500) == (1500, 1900)
    assert (round_.wrap_dx(1500), round_.wrap_dy(1500)) == (-500, 100)
    assert round_.distance_squared(1000, 1000, 2900, 1000) == 100 ** 2
    assert round_.distance(1000, 1000, 2900, 1000) == 100.0
    assert not round_.is_inside_map(3001, 2000) and round_.is_inside_map(3000, 2000)


def test_a_ship_at_a_planet_finds_it_and_the_planet_finds_the_ship(hostkit_module, game_dir):
    game = hostkit_module.load(game_dir("varied"))
    orbiting = [s for s in game.ships if s.planet is not None]
    assert len(orbiting) > 20
    for ship in orbiting:
        assert (ship.planet.x, ship.planet.y) == (ship.x, ship.y)
        assert ship in ship.planet.ships
        assert game.planet_at(ship.x, ship.y) == ship.planet


def test_ships_within_a_reach_that_is_not_a_number_find_nothing(hostkit_module, game_dir):
    game = hostkit_module.load(game_dir("sample"))
    ship = game.ships[1]
    assert game.ships_within(ship.x, ship.y, math.nan) == []
    assert game.ships_within(ship.x, ship.y, -0.5) == []
    assert ship in game.ships_within(ship.x, ship.y, math.inf)


# ---- Scores ------------------------------------------------------------------------

def navrank_table(game_path, alt):
    """navrank's rows (adjective, ships, counts 10..1, score), totals and warnings."""
    result = run([tool_path("navrank")] + (["-a"] if alt else []) + [str(game_path)])
    assert result.returncode == 0, result.stdout
    lines = result.stdout.decode("cp437").split("\r\n")
    separators = [i for i, line in enumerate(lines) if line.startswith("\u2500" * 12)]
    assert len(separators) == 2
    rows = []
    for line in lines[separators[0] + 1:separators[1]]:
        cells = [c.strip() for c in line.split("\u2502")]
        rows.append((cells[0], int(cells[1]), [int(c) for c in cells[2:12]], int(cells[12])))
    totals = [int(c) for c in lines[separators[1] + 1].split("\u2502")[1:12]]
    warnings = [line[len("Warning: "):] for line in lines if line.startswith("Warning: ")]
    return rows, totals, warnings


@pytest.mark.parametrize("kind", ("sample", "varied", "other", "small"))
@pytest.mark.parametrize("alt", (False, True))
def test_the_scores_are_navranks_table(hostkit_module, copy_game, kind, alt):
    path = copy_game(kind)
    scores = hostkit_module.load(path).scores(alt=alt)
    rows, totals, warnings = navrank_table(path, alt)
    ours = [(r.navrank_label, r.ships, list(reversed(r.ship_counts[1:])), r.score)
            for r in scores]
    assert ours == rows
    assert len(scores) == len(rows) and scores.alt is alt
    t = scores.total_counts
    assert [t[0]] + list(reversed(t[1:])) == totals
    left = [f"ship {s.ship} left out of the scores: {s.reason} {s.value}"
            for s in scores.left_out_ships]
    if scores.left_out > 10:
        left.append(f"{scores.left_out - 10} more ships left out of the scores")
    assert left == warnings


def test_a_row_names_the_race_its_player_plays(hostkit_module, game_dir):
    game = hostkit_module.load(game_dir("varied"))
    scores = game.scores()
    rows = [scores[p] for p in range(1, 12)]
    assert [r.player for r in rows] == list(range(1, 12))
    for r in rows:
        assert r.race == game.race_of(r.player)
        assert r.adjective == game.races[r.race].adjective
        assert r.navrank_label == game.races[r.player].adjective
    # PlayerRace gives player 5 race 11 and player 11 race 5: their rows differ from
    # navrank's labels, the others' agree.
    differ = [r.player for r in rows if r.adjective != r.navrank_label]
    assert differ == [1, 2, 5, 11]
    assert scores[5].race == 11 and scores[11].race == 5
    assert [r.player for r in scores] == [p for p in range(1, 12) if scores[p].ships]
    assert scores[5].ships and scores[11].ships


def test_a_race_without_ships_has_a_row_of_zeros(hostkit_module, game_dir):
    scores = hostkit_module.load(game_dir("small")).scores()
    assert len(scores) == 0 and list(scores) == []
    assert (scores[11].ships, scores[11].score, scores[11].ship_counts) == (0, 0, (0,) * 11)


def test_the_left_out_ships_carry_their_verdicts(hostkit_module, game_dir):
    scores = hostkit_module.load(game_dir("varied")).scores()
    verdict = hostkit_module.TallyVerdict
    seen = {s.verdict for s in scores.left_out_ships}
    assert seen <= {verdict.BAD_OWNER, verdict.BAD_HULL, verdict.BAD_TECH_LEVEL} and len(seen) > 1
    for s in scores.left_out_ships:
        assert s.reason == {verdict.BAD_OWNER: "owner", verdict.BAD_HULL: "hull",
                            verdict.BAD_TECH_LEVEL: "hull tech level"}[s.verdict]


# ---- Hull functions ----------------------------------------------------------------

def test_hull_functions_follow_the_file_and_the_owner(hostkit_module, game_dir):
    game = hostkit_module.load(game_dir("sample"))
    HF = hostkit_module.HullFunction
    # The sample's hullfunc.txt gives hull 12 Cloak for players 3 and 7 only.
    assert game.hull_functions[12][HF.CLOAK] == (1 << 3) | (1 << 7)
    assert game.hull_functions[12].functions == {HF.CLOAK}
    for ship in game.ships:
        if ship.hull == 12:
            assert (HF.CLOAK in ship.hull_functions) == (ship.owner in (3, 7))
            assert ship.can_cloak == (ship.owner in (3, 7))
    assert [hostkit_module.hull_function_name(f) for f in (HF.ALCHEMY, HF.HEATS_TO_50)] == [
        "Alchemy", "HeatsTo50"]


def test_bioscan_and_cloak_count_either_form(hostkit_module, game_dir):
    game = hostkit_module.load(game_dir("varied"))
    HF = hostkit_module.HullFunction
    for ship in game.ships:
        f = ship.hull_functions
        assert ship.can_cloak == bool(f & {HF.CLOAK, HF.ADVANCED_CLOAK})
        assert ship.can_bioscan == bool(f & {HF.BIOSCAN, HF.FULL_BIOSCAN})
    assert any(ship.can_cloak for ship in game.ships)


# ---- Bad arguments -----------------------------------------------------------------

BAD = [
    (lambda g: g.ships[0], IndexError),
    (lambda g: g.ships[501], IndexError),
    (lambda g: g.ships[-1], IndexError),
    (lambda g: g.ships[2 ** 80], IndexError),
    (lambda g: g.ships[3], KeyError),
    (lambda g: g.ships["1"], TypeError),
    (lambda g: g.ships[1.0], TypeError),
    (lambda g: g.planets[501], IndexError),
    (lambda g: g.starbases[12], KeyError),
    (lambda g: g.minefields[6], KeyError),
    (lambda g: g.hulls[106], IndexError),
    (lambda g: g.hulls[0], IndexError),
    (lambda g: g.engines[10], IndexError),
    (lambda g: g.beams[11], IndexError),
    (lambda g: g.torpedoes[11], IndexError),
    (lambda g: g.races[12], IndexError),
    (lambda g: g.wormholes[2], IndexError),
    (lambda g: g.wormholes[-1], IndexError),
    (lambda g: g.wormholes[2 ** 64], IndexError),
    (lambda g: g.wormholes[-2 ** 64], IndexError),
    (lambda g: g.planet_names[0], IndexError),
    (lambda g: g.planet_coordinates[501], IndexError),
    (lambda g: g.hull_functions[106], IndexError),
    (lambda g: g.hull_functions[1][20], KeyError),
    (lambda g: g.hull_functions[1][-1], KeyError),
    (lambda g: g.aux_data.build_queue[0], IndexError),
    (lambda g: g.aux_data.remote_control[501], IndexError),
    (lambda g: g.aux_data.remote_control[3], KeyError),
    (lambda g: g.config["NoSuchParameter"], KeyError),
    (lambda g: g.config[3], KeyError),
    (lambda g: g.config.is_set("NoSuchParameter"), KeyError),
    (lambda g: g.scores()[0], IndexError),
    (lambda g: g.scores()[12], IndexError),
    (lambda g: g.race_of(0), IndexError),
    (lambda g: g.race_of(12), IndexError),
    (lambda g: g.wrap(32768, 0), ValueError),
    (lambda g: g.wrap(0, -32769), ValueError),
    (lambda g: g.distance(0, 0, 0, 40000), ValueError),
    (lambda g: g.planets_within(0, 0, -1), ValueError),
    (lambda g: g.planets_within(0, 0, 65536), ValueError),
    (lambda g: g.is_within_distance(0, 0, 1, 1, 65536), ValueError),
    (lambda g: g.minefields_covering(0, 0, -1), ValueError),
    (lambda g: g.minefields_overlapping(0), IndexError),
    (lambda g: g.minefields_overlapping(6), KeyError),
    (lambda g: g.ships_within(0, 0, "far"), TypeError),
    (lambda g: g.ships_at(0.5, 0), TypeError),
]


@pytest.mark.parametrize("bad, error", BAD)
def test_bad_numbers_raise_and_leave_the_game_usable(hostkit_module, game_dir, bad, error):
    game = hostkit_module.load(game_dir("sample"))
    with pytest.raises(error):
        bad(game)
    assert game.ships[1].planet.id == game.planet_at(game.ships[1].x, game.ships[1].y).id


def test_get_and_in_answer_for_any_number(hostkit_module, game_dir):
    game = hostkit_module.load(game_dir("sample"))
    for number in (-1, 0, 3, 501, 2 ** 80):
        assert game.ships.get(number) is None and number not in game.ships
    assert "1" not in game.ships and None not in game.ships
    assert game.ships.get(1) == game.ships[1] and 1 in game.ships
    assert game.ships.get(3, "none") == "none"


@pytest.mark.parametrize("family, count", [
    ("ships", 300), ("planets", 500), ("starbases", 11), ("minefields", 5), ("wormholes", 2),
    ("races", 11), ("hulls", 105), ("engines", 9), ("beams", 10), ("torpedoes", 10),
    ("planet_coordinates", 500), ("planet_names", 500), ("hull_functions", 105),
])
def test_families_iterate_in_number_order_without_empty_slots(
        hostkit_module, game_dir, family, count):
    table = getattr(hostkit_module.load(game_dir("sample")), family)
    entries = list(table)
    assert len(entries) == len(table) == count == len(table.ids())
    if family != "planet_names":
        assert [e.id for e in entries] == table.ids() == sorted(table.ids())
        assert all(table[e.id] == e for e in entries)
