#!/usr/bin/env python3
"""Checks the JSON object of every file under the given directories against
the message schema: each line strict UTF-8, one JSON object per file, in the
order of the arguments, valid under the schema.

usage: check_schema.py PROBE SCHEMA DIR...
"""

import json
import os
import subprocess
import sys

import jsonschema


def files_under(directories):
    found = []
    for directory in directories:
        for root, dirs, names in os.walk(directory):
            dirs.sort()
            for name in sorted(names):
                path = os.path.join(root, name)
                if os.path.isfile(path) and not os.path.islink(path):
                    found.append(path)
    return found


def main():
    probe, schema_path, directories = sys.argv[1], sys.argv[2], sys.argv[3:]
    with open(schema_path, encoding="utf-8") as handle:
        schema = json.load(handle)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)

    paths = files_under(directories)
    if not paths:
        print("no input files found", file=sys.stderr)
        return 1
    output = subprocess.run([probe] + paths, check=True, stdout=subprocess.PIPE).stdout
    lines = output.split(b"\n")
    if lines[-1] != b"":
        print("the output does not end with a line feed", file=sys.stderr)
        return 1
    lines = lines[:-1]
    if len(lines) != len(paths):
        print(f"{len(lines)} lines for {len(paths)} files", file=sys.stderr)
        return 1

    failures = 0
    for path, line in zip(paths, lines):
        try:
            value = json.loads(line.decode("utf-8", errors="strict"))
        except (UnicodeDecodeError, ValueError) as error:
            print(f"{path}: not UTF-8 JSON: {error}", file=sys.stderr)
            failures += 1
            continue
        if value.get("file") != path:
            print(f"{path}: names {value.get('file')!r}", file=sys.stderr)
            failures += 1
        for error in validator.iter_errors(value):
            location = "/".join(str(step) for step in error.absolute_path)
            print(f"{path}: at /{location}: {error.message}", file=sys.stderr)
            failures += 1
    print(f"{len(paths)} files checked, {failures} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
