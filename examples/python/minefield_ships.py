#!/usr/bin/python3
"""Ships inside minefields, and whose minefields they are.

    minefield_ships.py GAME_DIR [ROOT_DIR]
"""

import sys

import hostkit


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        game = hostkit.load(argv[1], argv[2] if len(argv) == 3 else ".")
    except hostkit.GameError as error:
        print(f"{argv[1]}: {error}", file=sys.stderr)
        return 1
    inside = foreign = 0
    for ship in game.ships:
        # The kit measures the short way round on a wrapping map.
        fields = game.minefields_at(ship.x, ship.y)
        if not fields:
            continue
        inside += 1
        foreign += any(field.owner != ship.owner for field in fields)
        print(f"ship {ship.id} '{ship.name}' of player {ship.owner} at ({ship.x}, {ship.y}):")
        for field in fields:
            whose = "own" if field.owner == ship.owner else f"player {field.owner}'s"
            kind = "web minefield" if field.web else "minefield"
            print(f"    inside {whose} {kind} {field.id} "
                  f"(centre ({field.x}, {field.y}), radius {field.radius:.1f})")
    print(f"{inside} ships inside minefields, {foreign} of them in foreign ones")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
