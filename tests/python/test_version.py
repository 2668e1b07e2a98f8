"""The module's version, and the installed package's when pip installed it: the kit's,
as version.cmake writes it."""

import importlib.metadata
import pathlib
import re

import hostkit

ROOT = pathlib.Path(__file__).resolve().parents[2]


def kit_version():
    text = (ROOT / "version.cmake").read_text()
    return re.search(r"^set\(HOSTKIT_VERSION ([0-9.]+)\)$", text, re.M).group(1)


def test_module_and_package_carry_the_kits_version():
    assert hostkit.__version__ == kit_version()
    try:
        dist = importlib.metadata.distribution("hostkit")
    except importlib.metadata.PackageNotFoundError:
        return  # the module of a build tree: no package around it
    # Only the package this module came from says anything about it.
    here = pathlib.Path(hostkit.__file__).resolve()
    if pathlib.Path(dist.locate_file("hostkit/__init__.py")).resolve() == here:
        assert dist.version == kit_version()
