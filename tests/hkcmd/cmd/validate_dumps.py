#!/usr/bin/env python3
"""Validates every hostkit dump document in a directory against the schema.

Usage: validate_dumps.py SCHEMA DIR
Prints one line per document that does not validate and exits with 1 then;
2 when jsonschema is not installed (the test skips).
"""
import json
import pathlib
import sys

try:
    import jsonschema
except ImportError:
    print("jsonschema is not installed")
    sys.exit(2)


def main():
    schema = json.loads(pathlib.Path(sys.argv[1]).read_text())
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    bad = 0
    checked = 0
    for path in sorted(pathlib.Path(sys.argv[2]).glob("*.json")):
        checked += 1
        document = json.loads(path.read_text())
        errors = sorted(validator.iter_errors(document), key=lambda e: list(e.absolute_path))
        if errors:
            bad += 1
            first = errors[0]
            where = "/".join(str(p) for p in first.absolute_path)
            print(f"{path.name}: {where}: {first.message[:300]}")
    print(f"{checked} documents, {bad} invalid")
    sys.exit(1 if bad or not checked else 0)


main()
