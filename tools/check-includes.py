#!/usr/bin/env python3
"""Checks the #include lines of kit/, app/, tools/, hkcmd/ and python/ against the
allowed edges of tools/include-edges.txt; exits 1 on an edge not listed.

  tools/check-includes.py           check
  tools/check-includes.py --list    print every edge between parts, then check
"""
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
EDGES = os.path.join(ROOT, "tools", "include-edges.txt")
SCANNED = ("kit", "app", "tools", "hkcmd", "python")
# Top directories of the tree's own headers; other includes are the system's.
PROJECT_TOPS = ("kit", "app", "tools", "hkcmd", "python", "tests", "fuzz", "bench", "examples")
# Made by the build, not in the tree.
GENERATED = {"kit/core/version.h": "kit/core/version.h", "hostkit/hostkit.h": "kit", "app/version.h": "app",
             "hkcmd/pagetemplates.h": "hkcmd", "hkcmd/toolversion.h": "hkcmd"}
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".h.in")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def part_dir(path):
    """kit/core/x.cpp -> kit/core; app/x.cpp -> app; the umbrella is "kit"."""
    pieces = path.split("/")
    if pieces[0] == "kit" and len(pieces) > 2:
        return "/".join(pieces[:2])
    return pieces[0]


def module(path):
    for suffix in SOURCE_SUFFIXES:
        if path.endswith(suffix):
            return path[: -len(suffix)]
    return path


def is_module(name):
    """kit/core/lifecycle or app/score, as against kit/core or app."""
    return name.count("/") >= (2 if name.startswith("kit/") else 1)


def read_rules():
    allowed, private = set(), set()
    with open(EDGES, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            if len(words) == 2 and words[0] == "private":
                private.add(words[1])
            elif len(words) == 2:
                allowed.add((words[0], words[1]))
            else:
                sys.exit(f"{EDGES}:{number}: expected 'FROM TO' or 'private HEADER'")
    return allowed, private


def sources():
    for top in SCANNED:
        base = os.path.join(ROOT, top)
        for folder, dirs, files in os.walk(base):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), ROOT).replace(os.sep, "/")


def resolve(header, path=None, quoted=False):
    """The tree path (or part) an include names; None for a system header.
    A quoted include is first looked up beside the file that has it, as the
    compiler does (the kit's headers name each other that way)."""
    if quoted and path is not None:
        beside = os.path.normpath(os.path.join(os.path.dirname(path), header))
        if os.path.isfile(os.path.join(ROOT, beside)):
            return beside.replace(os.sep, "/")
    if header.split("/", 1)[0] not in PROJECT_TOPS:
        return None
    if os.path.isfile(os.path.join(ROOT, header)):
        return header
    return GENERATED.get(header, "")


def main():
    listing = "--list" in sys.argv[1:]
    allowed, private = read_rules()
    used = set()
    faults = []
    edges = set()
    for path in sources():
        with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
            lines = f.readlines()
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            header = match.group(2)
            target = resolve(header, path, match.group(1) == '"')
            if target is None:
                continue
            where = f"{path}:{number}"
            if target == "":
                faults.append(f"{where}: '{header}' is not a header of this tree")
                continue
            if target in private and not path.startswith("kit/"):
                faults.append(f"{where}: '{header}' is the kit's own, not installed")
                continue
            source_dir, target_dir = part_dir(path), part_dir(target)
            if source_dir == target_dir:
                continue
            edges.add((module(path), module(target)))
            candidates = [(a, b) for a in (source_dir, module(path))
                          for b in (target_dir, module(target))]
            hit = [c for c in candidates if c in allowed]
            if hit:
                used.update(hit)
            else:
                faults.append(f"{where}: new include edge {source_dir} -> {target_dir} "
                              f"({module(path)} -> {module(target)})")
    if listing:
        by_dir = {}
        for source, target in edges:
            by_dir.setdefault((part_dir(source), part_dir(target)), []).append((source, target))
        # Module detail only where the directories alone are not allowed.
        for (source_dir, target_dir) in sorted(by_dir):
            pairs = sorted(by_dir[(source_dir, target_dir)])
            print(f"{source_dir} -> {target_dir} ({len(pairs)} module pairs)")
            if (source_dir, target_dir) not in allowed:
                for source, target in pairs:
                    print(f"    {source} -> {target}")
    # A module-level rule nothing uses any more is worth removing, not failing on.
    for source, target in sorted(allowed - used):
        if is_module(source) or is_module(target):
            print(f"note: allowed edge {source} -> {target} is no longer used", file=sys.stderr)
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"{len(faults)} include(s) not allowed by tools/include-edges.txt", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
