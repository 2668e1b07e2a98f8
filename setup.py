"""Builds the Python module with the project's own CMake files, so the wheel holds the
same module, linked with the same kit, as `make install` does.

The version is the kit's, HOSTKIT_VERSION in version.cmake, where every version of the
project is written.
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

TOP = pathlib.Path(__file__).resolve().parent
BUILD_BASE = "build/pip"


def project_version(name):
    """A version of version.cmake: HOSTKIT_VERSION or NAVRANK_VERSION."""
    text = (TOP / "version.cmake").read_text()
    return re.search(rf"^set\({name} ([0-9.]+)\)", text, re.M).group(1)


VERSION = project_version("HOSTKIT_VERSION")


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", str(TOP), "-B", str(build),
                     "-DCMAKE_BUILD_TYPE=Release", "-DNAVRANK_BUILD_TESTS=OFF",
                     "-DHOSTKIT_PYTHON_REQUIRED=ON", f"-DPython3_EXECUTABLE={sys.executable}"]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "hostkit_python",
                        "--parallel", str(os.cpu_count() or 1)], check=True)
        built = next((build / "python" / "hostkit").glob("_hostkit*.so"))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


# pip runs this file as __main__; the versions test reads VERSION without building.
if __name__ == "__main__":
    # egg_info wants its folder to be there already.
    (TOP / BUILD_BASE).mkdir(parents=True, exist_ok=True)
    setup(
        version=VERSION,
        packages=["hostkit"],
        package_dir={"hostkit": "python/hostkit"},
        package_data={"hostkit": ["__init__.pyi", "py.typed"]},
        ext_modules=[Extension("hostkit._hostkit", sources=[])],
        cmdclass={"build_ext": CMakeBuild},
        zip_safe=False,
        # Every build product, the metadata too, in a folder of its own below
        # build/, beside the presets' builds and out of the tree.
        options={"build": {"build_base": BUILD_BASE}, "egg_info": {"egg_base": BUILD_BASE}},
    )
