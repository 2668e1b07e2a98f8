"""The host kit for Python: every file of a hosted game as Python objects, and the
kit's operations on them (distances on a wrapping map, planets and minefields at a
position, hull functions, the score tally). Start with hostkit.load(game_dir).
"""

from hostkit import _hostkit
from hostkit._hostkit import *  # noqa: F401,F403

__version__ = _hostkit.__version__
__all__ = [name for name in dir(_hostkit) if not name.startswith("_")]


# pickle stores these by name to make the module's objects again: functions of
# the extension itself cannot be stored so.
def _restore(game, name, *args):
    return _hostkit._restore(game, name, *args)


def _saved_game(saved, game_dir, root_dir):
    return _hostkit._saved_game(saved, game_dir, root_dir)
