#!/usr/bin/python3
"""A player's planets, with the starbases on them.

    player_planets.py GAME_DIR PLAYER [ROOT_DIR]
"""

import sys

import hostkit


def describe_starbase(base):
    text = (f"starbase: defense {base.defense}, damage {base.damage}, "
            f"fighters {base.fighters}, tech {'/'.join(str(t) for t in base.tech)}")
    order = base.build_order
    if order is not None:
        text += f", building hull slot {order.hull_slot}"
    return text


def main(argv):
    if len(argv) not in (3, 4) or not argv[2].isdigit():
        print(__doc__.strip(), file=sys.stderr)
        return 2
    player = int(argv[2])
    try:
        game = hostkit.load(argv[1], argv[3] if len(argv) == 4 else ".")
        race = game.races[game.race_of(player)]
    except hostkit.GameError as error:
        print(f"{argv[1]}: {error}", file=sys.stderr)
        return 1
    except IndexError as error:
        print(f"player {player}: {error}", file=sys.stderr)
        return 2
    planets = [planet for planet in game.planets if planet.owner == player]
    bases = sum(1 for planet in planets if planet.starbase is not None)
    print(f"Player {player} ({race.adjective}): {len(planets)} planets, {bases} starbases")
    for planet in planets:
        clans = planet.cargo[hostkit.CargoType.COLONISTS]
        print(f"{planet.id:3} {planet.name:<20} at ({planet.x}, {planet.y}), "
              f"{planet.climate}, {clans} clans")
        if planet.starbase is not None:
            print("    " + describe_starbase(planet.starbase))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
