#!/usr/bin/env python3
"""The code of the user documentation (README.md, docs/kit.md), made ready to
build against an installed kit, so that what a reader copies is what CI built.

  tools/doc-samples.py --check   a block that quotes a file must equal it
  tools/doc-samples.py OUTDIR    also write every other block into OUTDIR:
      program-<doc>-<n>.cpp   a ```cpp block with main(): a whole tool, run on a game
      fragment-<doc>-<n>.cpp  any other ```cpp block, put inside a function
      cmake-<doc>-<n>/        a ```cmake block, as a project building tools/mytool.cpp

A block is quoted from a file by a line `<!-- sample: path -->` just before it.
"""
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
DOCS = ("README.md", "docs/kit.md")
SAMPLE = re.compile(r"^<!-- sample: (\S+) -->$")
FENCE = re.compile(r"^```(\w*)$")

# Lines at the left margin that start something a function body cannot hold.
TOP_LEVEL = re.compile(r"^(struct|class|enum|namespace|using|template|#include)\b")
FUNCTION = re.compile(r"^[A-Za-z_][\w:<>]*[\s*&]+[A-Za-z_]\w*\([^;]*\)\s*(const\s*)?\{")

HEAD = "#include <hostkit/hostkit.h>\n\n#include <cstdio>\n\nusing namespace hostkit;\n"


def blocks(doc):
    """(language, first line number, text, quoted file or None) of each fenced block."""
    with open(os.path.join(ROOT, doc), encoding="utf-8") as f:
        lines = f.read().split("\n")
    found = []
    quoted = None
    i = 0
    while i < len(lines):
        m = SAMPLE.match(lines[i])
        if m:
            quoted = m.group(1)
            i += 1
            continue
        m = FENCE.match(lines[i])
        if m and m.group(1):
            start = i + 1
            j = start
            while j < len(lines) and lines[j] != "```":
                j += 1
            if j == len(lines):
                sys.exit(f"{doc}:{i + 1}: a block that never ends")
            found.append((m.group(1), start + 1, "\n".join(lines[start:j]) + "\n", quoted))
            i = j + 1
        else:
            i += 1
        quoted = None
    return found


def split_fragment(text):
    """Declarations that must stand outside a function, and the statements."""
    outside, inside = [], []
    depth = 0
    in_decl = False
    for line in text.split("\n"):
        if depth == 0 and not in_decl and (TOP_LEVEL.match(line) or FUNCTION.match(line)):
            in_decl = True
        target = outside if in_decl else inside
        target.append(line)
        if in_decl:
            depth += line.count("{") - line.count("}")
            if depth <= 0 and (line.rstrip().endswith(";") or line.rstrip().endswith("}")):
                in_decl = False
                depth = 0
    return "\n".join(outside).strip("\n"), "\n".join(inside).strip("\n")


def fragment_source(doc, line, text):
    outside, inside = split_fragment(text)
    body = "\n".join("    " + l if l else "" for l in inside.split("\n"))
    return (
        f"// {doc}, line {line}\n{HEAD}\n{outside}\n\n"
        "[[maybe_unused]] static void Sample() {\n" + body + "\n}\n\n"
        "// Linked, never run: the names must exist in the library too.\n"
        "int main(int argc, char**) {\n    if (argc > 99) Sample();\n    return 0;\n}\n"
    )


def cmake_project(text):
    return (
        "cmake_minimum_required(VERSION 3.25)\nproject(sample LANGUAGES CXX)\n"
        "add_executable(mytool mytool.cpp)\n" + text
    )


def main(argv):
    check_only = argv[1:] == ["--check"]
    if not check_only and len(argv) != 2:
        sys.exit(__doc__)
    bad = 0
    written = []
    for doc in DOCS:
        name = os.path.splitext(os.path.basename(doc))[0].lower()
        for n, (lang, line, text, quoted) in enumerate(blocks(doc), 1):
            if quoted:
                with open(os.path.join(ROOT, quoted), encoding="utf-8") as f:
                    if f.read() != text:
                        print(f"{doc}:{line}: the block differs from {quoted}", file=sys.stderr)
                        bad = 1
                continue
            if check_only:
                continue
            if lang == "cpp":
                kind = "program" if re.search(r"\bint main\(", text) else "fragment"
                path = os.path.join(argv[1], f"{kind}-{name}-{n}.cpp")
                source = f"// {doc}, line {line}\n{text}" if kind == "program" else fragment_source(
                    doc, line, text)
            elif lang == "cmake":
                path = os.path.join(argv[1], f"cmake-{name}-{n}", "CMakeLists.txt")
                source = cmake_project(text)
            else:
                continue
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(source)
            written.append(path)
    for path in written:
        print(path)
    return bad


if __name__ == "__main__":
    sys.exit(main(sys.argv))
