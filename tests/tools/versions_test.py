"""Every version the build shows is one of version.cmake's two.

  versions_test.py SOURCE_DIR BUILD_DIR NAVRANK HOSTKIT [PYTHON_MODULE_DIR]

Reads version.cmake itself, so a number written anywhere else, or a file that
stopped taking it from the build, shows up here.
"""

import os
import pathlib
import re
import runpy
import subprocess
import sys
import tempfile


def main():
    source, build = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    navrank, hostkit = sys.argv[3], sys.argv[4]
    module_dir = sys.argv[5] if len(sys.argv) > 5 else ""
    failures = []

    def expect(what, shown, wanted):
        if shown != wanted:
            failures.append(f"{what}: {shown!r}, but version.cmake says {wanted!r}")

    text = (source / "version.cmake").read_text()
    versions = dict(re.findall(r"^set\((\w+_VERSION) ([0-9.]+)\)$", text, re.M))
    kit, tool = versions.get("HOSTKIT_VERSION"), versions.get("NAVRANK_VERSION")
    if not kit or not tool:
        sys.exit(f"version.cmake: no HOSTKIT_VERSION or NAVRANK_VERSION in {versions}")

    def run(args, **kwargs):
        return subprocess.run(args, capture_output=True, timeout=60, check=False, **kwargs)

    # navrank's banner (its own line and the kit's) and -v.
    with tempfile.TemporaryDirectory() as empty:
        out = run([navrank, "-v"], cwd=empty).stdout.decode("latin-1")
    found = re.search(r" Score ([0-9.]+), written by", out)
    expect("navrank's banner", found and found.group(1), tool)
    found = re.search(r"Development Kit Version ([0-9.]+)\r\n", out)
    expect("the kit's banner", found and found.group(1), kit)
    found = re.search(r"^Version ([0-9.]+)\.002 \(", out, re.M)
    expect("navrank -v", found and found.group(1), tool)

    out = run([hostkit, "--version"]).stdout.decode()
    expect("hostkit --version", out, f"hostkit {tool} (host kit {kit})\n")

    for page, name in ((build / "app" / "navrank.1", "navrank"),
                       (build / "hkcmd" / "hostkit.1", "hostkit")):
        title = page.read_text().split("\n", 1)[0]
        found = re.match(rf'\.TH {name.upper()} 1 "[^"]*" "{name} ([^"]*)"', title)
        expect(f"{page.name}'s .TH", found and found.group(1), tool)

    # The kit's files for tools built against it.
    pc = (build / "kit" / "hostkit.pc").read_text()
    found = re.search(r"^Version: (.*)$", pc, re.M)
    expect("hostkit.pc", found and found.group(1), kit)
    config = (build / "kit" / "hostkitConfigVersion.cmake").read_text()
    found = re.search(r'^set\(PACKAGE_VERSION "([^"]*)"\)', config, re.M)
    expect("hostkitConfigVersion.cmake", found and found.group(1), kit)

    # Each package's version as cpack takes it: its configuration, then the
    # script that picks the one package's version.
    packages = (build / "packaging" / "packages.txt").read_text().split()
    wanted = {"navrank": tool, "libhostkit-dev": kit, "python3-hostkit": kit}
    for package in packages:
        with tempfile.TemporaryDirectory() as work:
            script = pathlib.Path(work) / "show.cmake"
            script.write_text(
                f'include("{build}/CPackConfig.cmake")\n'
                f"set(CPACK_COMPONENTS_ALL {package})\n"
                f'include("{build}/packaging/version.cmake")\n'
                'message("${CPACK_PACKAGE_VERSION} ${CPACK_DEBIAN_PACKAGE_VERSION}")\n')
            shown = run(["cmake", "-P", str(script)]).stderr.decode().strip()
        expect(f"package {package}", shown, f"{wanted.get(package)} {wanted.get(package)}")

    # The Python package's metadata (setup.py) and the built module.
    expect("setup.py", runpy.run_path(str(source / "setup.py"), run_name="versions")["VERSION"],
           kit)
    if module_dir:
        env = dict(os.environ, PYTHONPATH=module_dir)
        out = run([sys.executable, "-c", "import hostkit; print(hostkit.__version__)"], env=env)
        expect("hostkit.__version__", out.stdout.decode().strip(), kit)

    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
