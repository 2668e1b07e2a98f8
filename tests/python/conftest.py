"""Fixtures of the module's tests: the built programs and games written by our own code.

ctest names the programs in HOSTKIT_TEST_* and puts the built package on PYTHONPATH;
run by hand, the programs are looked for in build/normal.
"""

import os
import pathlib
import shutil
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD = ROOT / "build" / "normal"
TOOLS = {
    "navrank": BUILD / "app" / "navrank",
    "hostkit": BUILD / "hostkit" / "hostkit",
    "mksample": BUILD / "tools" / "mksample",
    "helper": BUILD / "python" / "hostkit_pytest_helper",
}

if "HOSTKIT_TEST_HELPER" not in os.environ and str(BUILD / "python") not in sys.path:
    sys.path.insert(0, str(BUILD / "python"))


def tool_path(name):
    path = os.environ.get("HOSTKIT_TEST_" + name.upper()) or str(TOOLS[name])
    if not os.access(path, os.X_OK):
        pytest.fail(f"{name} is not built at {path}")
    return path


def run(args, **kwargs):
    """A program's run, its output as bytes; never waits forever."""
    return subprocess.run(args, capture_output=True, timeout=120, **kwargs)


# Games the helper writes (see tests/python/helper.cpp): sample, varied (every field
# made up), wrap (the same on a wrapping map), small (no ships, no turn header),
# other (a second sample with other ships).
GAME_KINDS = ("sample", "varied", "wrap", "small", "other")


@pytest.fixture(scope="session")
def game_dir(tmp_path_factory):
    """The directory of a game of the given kind, written once per session. Tests
    must not change it: copy_game gives a copy to change."""
    written = {}

    def make(kind):
        if kind not in written:
            path = tmp_path_factory.mktemp(kind)
            result = run([tool_path("helper"), "write", str(path), kind])
            assert result.returncode == 0, result.stderr.decode(errors="replace")
            written[kind] = path
        return written[kind]

    return make


@pytest.fixture
def copy_game(game_dir, tmp_path):
    """A fresh copy of a game, for a test that damages or removes files."""
    count = [0]

    def make(kind):
        count[0] += 1
        target = tmp_path / f"{kind}-{count[0]}"
        shutil.copytree(game_dir(kind), target)
        return target

    return make


@pytest.fixture(scope="session")
def hostkit_module():
    import hostkit

    return hostkit


@pytest.fixture
def helper_answers():
    """The kit's own answers (the helper, in C++) to query lines on a game."""

    def ask(game_path, queries):
        result = run([tool_path("helper"), "query", str(game_path)],
                     input="\n".join(queries).encode() + b"\n")
        assert result.returncode == 0, result.stderr.decode(errors="replace")
        answers = result.stdout.decode().split("\n")[:-1]
        assert len(answers) == len(queries)
        return answers

    return ask
