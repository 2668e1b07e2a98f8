"""The host kit for Python: every file of a hosted game as Python objects, and the
kit's operations on them (distances on a wrapping map, planets and minefields at a
position, hull functions, the score tally). Start with hostkit.load(game_dir).
"""

from hostkit import _hostkit
from hostkit._hostkit import *  # noqa: F401,F403

__version__ = _hostkit.__version__
__all__ = [name for name in dir(_hostkit) if not name.startswith("_")]
