#!/usr/bin/env python3
"""Every Debian package the build uses is in tools/setup.sh, under the purpose
that uses it, so `make run`, `make test` and .ci/run install all they need:

  - the find_package names of each folder's CMake files (through the map
    that `tools/setup.sh --cmake-map` prints);
  - the system headers each folder's sources include, and the programs the
    tests start by path (the owning package, from dpkg);
  - the programs each Makefile target runs, and the scripts it calls, checked
    against the purposes of that target's own `$(SETUP) ...` line (and of its
    prerequisites); .ci/run against its own setup line.

A package counts when the purpose's setup installs it: listed, or brought in
by a listed package's Depends, or part of every Debian system (Essential, or
Priority required). Runs on the machine as it is set up: a header or program
that is not installed cannot be traced and is reported. Status 77 (skipped)
without dpkg.

  check-setup.py                  everything (make lint, whose purpose installs it all)
  check-setup.py --within PURPOSE only what installing PURPOSE covers: the folders and
                                  Makefile targets whose purposes it holds (make test
                                  checks its own this way on a machine that has just it)
"""
import glob
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SETUP = os.path.join(ROOT, "tools", "setup.sh")

# Which purpose builds each top folder's CMake files and sources.
FOLDER_PURPOSE = {
    "": "run",  # the top CMakeLists.txt
    "kit": "run",
    "app": "run",
    "tools": "run",
    "hkcmd": "hostkit",
    "tests": "test",
    "bench": "bench",
    "fuzz": "fuzz",
    "examples": "installed",
    "packaging": "package",
    "python": "python",
}
# The compiler whose include path a folder's sources are built with.
FOLDER_COMPILER = {"fuzz": "clang++-14"}
# Programs are looked up where Debian installs them, not first in a copy of
# one's own that PATH may put before them.
SYSTEM_PATH = os.environ.get("CHECK_SETUP_SYSTEM_PATH", "/usr/sbin:/usr/bin:/sbin:/bin")
SKIPPED_FOLDERS = {"build", "docs", ".git", ".ci", "install"}
SOURCE = re.compile(r"\.(cpp|cc|h|hpp)$")
FIND_PACKAGE = re.compile(r"^\s*find_package\s*\(\s*([A-Za-z0-9_]+)", re.M)
FIND_PROGRAM = re.compile(r"^\s*find_program\s*\(\s*\w+\s+(?:NAMES\s+)?([\w.+-]+)", re.M)
INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>', re.M)
PROGRAM_PATH = re.compile(r'"((?:/usr)?/s?bin/[\w.+-]+)"')
SYSTEM_CALL = re.compile(r'\bsystem\("([A-Za-z][\w.+-]*)')
SCRIPT = re.compile(r"((?:tools|fuzz|bench|packaging|\.ci)/[\w.-]+(?:\.sh|\.py|/run))\b")
# Words before a command that start it in another way.
PREFIXES = {"nice", "env", "exec", "command", "xargs", "time", "sudo", "timeout", "taskset",
            "ionice", "then", "do", "else", "elif", "if", "while", "until", "!", "{", "("}
ARGUMENT_OPTIONS = {"xargs": {"-P", "-I", "-n", "-d", "-a", "-L", "-s"}, "timeout": set(),
                    "taskset": set(), "nice": {"-n"}}


def run(args, check=True):
    return subprocess.run(args, capture_output=True, text=True, check=check).stdout


def setup_list(purposes):
    return set(run(["bash", SETUP, "--list", *sorted(purposes)]).split())


class Packages:
    """The installed packages: what each depends on and what is always there."""

    def __init__(self):
        self.depends = {}
        self.provides = {}
        self.base = set()
        fmt = "${Package}\t${db:Status-Abbrev}\t${Essential}\t${Priority}\t${Depends}\t${Pre-Depends}\t${Provides}\n"
        for line in run(["dpkg-query", "-W", "-f=" + fmt]).splitlines():
            name, status, essential, priority, dep, predep, prov = line.split("\t")
            if not status.startswith("ii"):
                continue
            self.depends[name] = [d for d in (dep + "," + predep).split(",") if d.strip()]
            for p in prov.split(","):
                if p.strip():
                    self.provides.setdefault(self._name(p), []).append(name)
            if essential == "yes" or priority == "required":
                self.base.add(name)

    @staticmethod
    def _name(text):
        return re.split(r"[\s(:]", text.strip(), maxsplit=1)[0]

    def closure(self, listed):
        """What installing `listed` brings: the packages and their Depends."""
        seen = set()
        todo = list(listed)
        while todo:
            pkg = todo.pop()
            if pkg in seen:
                continue
            seen.add(pkg)
            for dep in self.depends.get(pkg, []):
                for alt in dep.split("|"):
                    name = self._name(alt)
                    candidates = [name] if name in self.depends else self.provides.get(name, [])
                    if candidates:
                        todo.extend(candidates)
                        break
        return seen | self.base


def owners(paths):
    """The package owning each path (trying /bin for /usr/bin, as dpkg lists some there)."""
    result = {}
    tries = {}
    for path in paths:
        tries[path] = [path]
        for a, b in (("/usr/bin/", "/bin/"), ("/usr/sbin/", "/sbin/"), ("/usr/lib/", "/lib/")):
            if path.startswith(a):
                tries[path].append(b + path[len(a):])
    for round_ in range(2):
        asked = {t[round_]: p for p, t in tries.items() if p not in result and len(t) > round_}
        if not asked:
            break
        out = subprocess.run(["dpkg-query", "-S", *asked], capture_output=True, text=True).stdout
        for line in out.splitlines():
            if line.startswith("diversion") or ": " not in line:
                continue
            pkgs, path = line.split(": ", 1)
            if path in asked and asked[path] not in result:
                result[asked[path]] = pkgs.split(",")[0].split(":")[0].strip()
    return result


# Folders a package's CMake target adds to the path (find_package(LibXml2)).
# and pybind11's (the interpreter's headers).
PACKAGE_INCLUDE_DIRS = ["/usr/include/libxml2"] + sorted(glob.glob("/usr/include/python3*"))


def include_dirs(compiler):
    if not shutil.which(compiler, path=SYSTEM_PATH):
        return []
    out = subprocess.run([compiler, "-xc++", "-E", "-v", "-"], input="", capture_output=True,
                         text=True).stderr
    dirs, on = [], False
    for line in out.splitlines():
        if line.startswith("#include <...>"):
            on = True
        elif line.startswith("End of search"):
            on = False
        elif on:
            dirs.append(line.strip())
    return dirs + PACKAGE_INCLUDE_DIRS


def folder_of(path):
    rel = os.path.relpath(path, ROOT)
    return "" if os.sep not in rel else rel.split(os.sep)[0]


def tree_files():
    for dirpath, dirnames, filenames in os.walk(ROOT):
        rel = os.path.relpath(dirpath, ROOT)
        if rel == ".":
            dirnames[:] = [d for d in dirnames if d not in SKIPPED_FOLDERS]
        for f in filenames:
            yield os.path.join(dirpath, f)


def shell_commands(text):
    """Programs a shell text runs: the words at command positions, outside
    quotes, comments and here-documents, behind any prefix such as nice."""
    commands = []
    lines = re.sub(r"\\\n", " ", text).split("\n")
    heredoc = None
    quote = None  # "'" or '"' while inside one
    nesting = []  # the quote each open ( or $( was met in, back in force at its )
    for line in lines:
        if heredoc is not None:
            if line.strip() == heredoc:
                heredoc = None
            continue
        m = re.search(r"<<-?\s*['\"]?(\w+)['\"]?", line) if quote is None else None
        if m:
            heredoc = m.group(1)
        i, n = 0, len(line)
        at_command = quote is None
        prefix = None
        while i < n:
            c = line[i]
            if quote == "'":
                if c == "'":
                    quote = None
                i += 1
                continue
            if quote == '"':
                if c == "\\":
                    i += 2
                    continue
                if c == '"':
                    quote = None
                elif line.startswith("$(", i):
                    nesting.append(quote)
                    quote = None
                    at_command = True
                    i += 2
                    continue
                i += 1
                continue
            if c in "'\"":
                quote = c
                i += 1
                at_command = False
                continue
            if c == "#" and (i == 0 or line[i - 1] in " \t;"):
                break
            if line.startswith("$(", i) or c == "(":
                nesting.append(None)
                at_command = True
                i += 2 if c == "$" else 1
                continue
            if c in ";|&`{":
                at_command = True
                i += 1
                continue
            if c == ")" and nesting:
                quote = nesting.pop()
                i += 1
                continue
            if c in " \t)}":
                i += 1
                continue
            m = re.match(r"[^\s;|&()`'\"<>]+", line[i:])
            if not m:
                i += 1
                continue
            word = m.group(0)
            i += len(word)
            if not at_command:
                continue
            if re.match(r"^[A-Za-z_]\w*=", word) or word.startswith(("<", ">")) or word.isdigit():
                continue
            if prefix and word.startswith("-"):
                if word in ARGUMENT_OPTIONS.get(prefix, set()) and i < n:
                    m2 = re.match(r"\s*\S+", line[i:])
                    if m2:
                        i += len(m2.group(0))
                continue
            if word in PREFIXES:
                prefix = word
                continue
            if prefix in ("timeout", "taskset") and re.match(r"^[\d.,]+\w?$", word):
                continue
            commands.append(word)
            at_command = False
            prefix = None
    return commands


def makefile_targets(text):
    """target -> (prerequisites, recipe text)."""
    targets = {}
    current = None
    for line in re.sub(r"\\\n", " ", text).split("\n"):
        if line.startswith("\t") and current:
            targets[current][1].append(line[1:].lstrip("@-"))
            continue
        m = re.match(r"^([\w.-]+)\s*:(?!=)(.*)$", line)
        if m and not line.startswith("."):
            current = m.group(1)
            targets[current] = (m.group(2).split(), [])
        elif not line.startswith("\t"):
            current = None
    return {t: (pre, "\n".join(recipe)) for t, (pre, recipe) in targets.items()}


def main(argv):
    within = None
    if argv[:1] == ["--within"] and len(argv) == 2:
        within = argv[1]
    elif argv:
        print("usage: check-setup.py [--within PURPOSE]", file=sys.stderr)
        return 2
    if not shutil.which("dpkg-query"):
        print("check-setup: not a Debian system, nothing to check")
        return 77
    problems = []
    known = set(run(["bash", SETUP, "--purposes"]).split())
    if within is not None and within not in known:
        print(f"check-setup: tools/setup.sh has no purpose {within}", file=sys.stderr)
        return 2
    scope_cache = {}

    def in_scope(purposes):
        """Whether installing `within` installs everything `purposes` lists."""
        if within is None:
            return True
        key = tuple(sorted(purposes & known))
        if key not in scope_cache:
            scope_cache[key] = setup_list(set(key)) <= setup_list({within}) if key else True
        return scope_cache[key]
    for folder, purpose in FOLDER_PURPOSE.items():
        if purpose not in known:
            problems.append(f"folder {folder or '.'}: purpose {purpose} is not in tools/setup.sh")
    cmake_map = dict(line.split() for line in run(["bash", SETUP, "--cmake-map"]).splitlines())
    packages = Packages()
    covered_cache = {}

    def covered(purposes):
        for p in purposes - known:
            problems.append(f"tools/setup.sh has no purpose {p}")
        purposes = purposes & known
        key = tuple(sorted(purposes))
        if key not in covered_cache:
            covered_cache[key] = packages.closure(setup_list(purposes) if purposes else set())
        return covered_cache[key]

    def need(pkg, purposes, what):
        if pkg in ("-", None) or pkg in covered(purposes):
            return
        where = " ".join(sorted(purposes)) or "(none)"
        problems.append(f"{what} needs {pkg}, which tools/setup.sh does not install for: {where}")

    # CMake files and C++ sources, by folder.
    incdirs = {}
    header_uses = {}  # path -> [(purpose, what)]
    for path in tree_files():
        rel = os.path.relpath(path, ROOT)
        folder = folder_of(path)
        name = os.path.basename(path)
        is_cmake = name == "CMakeLists.txt" or name.endswith(".cmake")
        is_source = bool(SOURCE.search(name))
        if not (is_cmake or is_source):
            continue
        if folder not in FOLDER_PURPOSE:
            problems.append(f"{rel}: say in tools/check-setup.py which purpose builds {folder}/")
            continue
        purpose = FOLDER_PURPOSE[folder]
        if not in_scope({purpose}):
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        if is_cmake:
            for prog in FIND_PROGRAM.findall(text):
                full = shutil.which(prog, path=SYSTEM_PATH)
                if full is None:
                    problems.append(f"{rel}: find_program({prog}): not installed here")
                else:
                    header_uses.setdefault(os.path.realpath(full), []).append(
                        (purpose, f"{rel}: find_program({prog})"))
            for pkg_name in FIND_PACKAGE.findall(text):
                if pkg_name not in cmake_map:
                    problems.append(f"{rel}: find_package({pkg_name}) has no Debian package "
                                    "in tools/setup.sh's CMAKE_PACKAGES")
                else:
                    need(cmake_map[pkg_name], {purpose}, f"{rel}: find_package({pkg_name})")
            continue
        for header in INCLUDE.findall(text):
            if header.startswith("hostkit/"):
                continue  # the kit itself
            compiler = FOLDER_COMPILER.get(folder, "c++")
            if compiler not in incdirs:
                incdirs[compiler] = include_dirs(compiler)
            found = next((os.path.join(d, header) for d in incdirs[compiler]
                          if os.path.exists(os.path.join(d, header))), None)
            if found is None:
                problems.append(f"{rel}: <{header}> is not installed here; install its package "
                                "and list it in tools/setup.sh")
                continue
            header_uses.setdefault(os.path.realpath(found), []).append((purpose, f"{rel}: <{header}>"))
        for prog in PROGRAM_PATH.findall(text) + SYSTEM_CALL.findall(text):
            full = prog if prog.startswith("/") else shutil.which(prog, path=SYSTEM_PATH)
            if full and os.path.exists(full):
                header_uses.setdefault(os.path.realpath(full), []).append((purpose, f"{rel}: runs {prog}"))
            else:
                problems.append(f"{rel}: runs {prog}, which is not installed here")
    # The compiler that builds each folder.
    for folder, purpose in FOLDER_PURPOSE.items():
        if not in_scope({purpose}):
            continue
        compiler = FOLDER_COMPILER.get(folder, "c++")
        full = shutil.which(compiler, path=SYSTEM_PATH)
        if full is None:
            problems.append(f"{folder or '.'}/ is built with {compiler}, which is not installed here")
        else:
            header_uses.setdefault(os.path.realpath(full), []).append(
                (purpose, f"{folder or '.'}/ is built with {compiler}"))
    owner = owners(list(header_uses))
    for path, uses in header_uses.items():
        for purpose, what in uses:
            if path.startswith(ROOT):
                continue
            if path not in owner:
                problems.append(f"{what}: {path} belongs to no Debian package")
            else:
                need(owner[path], {purpose}, what)

    # Programs of the Makefile's targets and .ci/run, and of the scripts they call.
    with open(os.path.join(ROOT, "Makefile"), encoding="utf-8") as f:
        targets = makefile_targets(f.read())

    def purposes_of(target, seen=()):
        pre, recipe = targets.get(target, ([], ""))
        found = set()
        for m in re.finditer(r"\$\(SETUP\)((?:[ \t]+[\w-]+)+)", recipe):
            found.update(w for w in m.group(1).split() if not w.startswith("-"))
        for p in pre:
            if p in targets and p not in seen:
                found |= purposes_of(p, seen + (target,))
        return found

    jobs = []  # (label, shell text, purposes)
    for target, (_, recipe) in targets.items():
        text = re.sub(r"\$\(SETUP\)[^\n]*", "", recipe)
        text = re.sub(r"\$\((?:[A-Z_]+|or [^)]*)\)", "MAKEVARIABLE", text).replace("$$", "$")
        if in_scope(purposes_of(target)):
            jobs.append((f"Makefile: {target}", text, purposes_of(target)))
    with open(os.path.join(ROOT, ".ci", "run"), encoding="utf-8") as f:
        ci = f.read()
    ci_purposes = set()
    for m in re.finditer(r"tools/setup\.sh((?:[ \t]+[\w-]+)+)", ci):
        ci_purposes.update(w for w in m.group(1).split() if not w.startswith("-"))
    if in_scope(ci_purposes):
        jobs.append((".ci/run", ci, ci_purposes))

    scanned = set()
    program_uses = {}
    while jobs:
        label, text, purposes = jobs.pop()
        for script in SCRIPT.findall(text):
            path = os.path.join(ROOT, script)
            if script == "tools/setup.sh" or not os.path.isfile(path):
                continue
            key = (script, tuple(sorted(purposes)))
            if key in scanned:
                continue
            scanned.add(key)
            if script.endswith(".py"):
                continue
            with open(path, encoding="utf-8") as f:
                jobs.append((f"{label} > {script}", f.read(), purposes))
        words = shell_commands(text)
        # CMake runs the build tool of the generator: Ninja, for every preset.
        if re.search(r"-G\s*Ninja|--preset", text):
            words.append("ninja")
        for word in words:
            if "/" in word or word.startswith("$") or word == "MAKEVARIABLE":
                continue  # the tree's own programs and scripts, or a variable
            full = shutil.which(word, path=SYSTEM_PATH)
            if full is None:
                continue  # a shell word, a function, or a program not installed here
            program_uses.setdefault(os.path.realpath(full), []).append((purposes, f"{label} runs {word}"))
    owner = owners(list(program_uses))
    for path, uses in program_uses.items():
        for purposes, what in uses:
            if path.startswith(ROOT):
                continue
            if path not in owner:
                problems.append(f"{what}: {path} belongs to no Debian package")
            else:
                need(owner[path], purposes, what)

    # The README's table of what each command installs says what setup.sh does.
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    rows = dict(re.findall(r"^\| `make ([\w-]+)` \| (.*) \|$", readme, re.M))
    if not rows:
        problems.append("README.md: no table of what each command installs")

    def readme_packages(target, seen=()):
        text = rows.get(target, "")
        found = set(re.findall(r"`([a-z0-9][a-z0-9+.-]+)`", text))
        for ref in re.findall(r"`make ([\w-]+)`", text):
            if ref not in seen:
                found |= readme_packages(ref, seen + (target,))
        return found

    for target in rows:
        if target in known and not in_scope({target}):
            continue
        if target not in known:
            problems.append(f"README.md: `make {target}` is not a purpose of tools/setup.sh")
            continue
        said, listed = readme_packages(target), setup_list({target})
        if said != listed:
            problems.append(f"README.md: `make {target}` installs {' '.join(sorted(listed))}, "
                            f"not {' '.join(sorted(said))}")

    for p in sorted(set(problems)):
        print(p)
    if problems:
        print(f"check-setup: {len(set(problems))} problems")
        return 1
    scope = f" for what '{within}' installs" if within else ""
    print(f"check-setup: every package the build uses{scope} is listed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
