#!/usr/bin/env python3
"""Checks what `postsifter --json` writes against the message schema, over
every file under the given directories.

- Each file alone (-f=FILE): one line, strict UTF-8, one JSON object naming
  the file, valid under the schema, byte for byte the library's own object
  (as the probe prints it), and the exit status of its "status".
- Each directory (-r -d=DIR): one line per .eml file, each the same as the
  -f line of that file; the exit status counts the error objects.
- Each *.mbox file (--mbox=) and Maildir (--maildir=, a directory with cur/
  or new/): valid lines, "index" and "offset" right after "file".
- The same runs with --extract=: every "extracted" part names a file under
  the extraction directory holding exactly the part's bytes.

usage: check_schema.py PROGRAM PROBE SCHEMA DIR...
"""

import hashlib
import json
import os
import subprocess
import sys
import tempfile

import jsonschema


class Checker:
    def __init__(self, program, schema):
        self.program = program
        self.validator = jsonschema.Draft202012Validator(schema)
        self.failures = 0

    def fail(self, where, message):
        print(f"{where}: {message}", file=sys.stderr)
        self.failures += 1

    def run(self, args):
        completed = subprocess.run([self.program, "--json"] + args,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
        return completed.returncode, completed.stdout, completed.stderr

    def objects(self, where, output):
        """The objects of a JSON Lines text, as (line bytes, key list, value)."""
        if not output:
            return []
        if not output.endswith(b"\n"):
            self.fail(where, "the output does not end with a line feed")
            return []
        found = []
        for number, line in enumerate(output[:-1].split(b"\n"), 1):
            try:
                text = line.decode("utf-8", errors="strict")
                pairs = json.loads(text, object_pairs_hook=lambda items: items)
                value = json.loads(text)
            except (UnicodeDecodeError, ValueError) as error:
                self.fail(f"{where} line {number}", f"not UTF-8 JSON: {error}")
                continue
            # RFC 8259, section 7: U+0000 to U+001F are escaped in strings.
            if any(byte < 0x20 for byte in line):
                self.fail(f"{where} line {number}", "a raw control byte")
            if not isinstance(value, dict):
                self.fail(f"{where} line {number}", "not an object")
                continue
            for error in self.validator.iter_errors(value):
                location = "/".join(str(step) for step in error.absolute_path)
                self.fail(f"{where} line {number}", f"at /{location}: {error.message[:300]}")
            found.append((line, [key for key, _ in pairs], value))
        return found

    def check_status(self, where, status, objects):
        errors = sum(1 for _, _, value in objects if value.get("status") == "error")
        expected = 0 if errors == 0 else 256 - min(errors, 255)
        if status != expected:
            self.fail(where, f"exit status {status} for {errors} error objects")

    def check_placement(self, where, keys, mbox):
        """"file" first; for an mbox "index" (when there) then "offset" next."""
        expected = ["file"]
        if mbox:
            expected += ["index", "offset"] if "index" in keys else ["offset"]
        if keys[:len(expected)] != expected or (not mbox and ("index" in keys or "offset" in keys)):
            self.fail(where, f"keys start {keys[:3]}, expected {expected}")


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


def eml_files_under(directory):
    """What -r -d lists: .eml files of any case, hidden files and folders left out."""
    found = set()
    for root, dirs, names in os.walk(directory):
        dirs[:] = [name for name in dirs if not name.startswith(".")]
        for name in names:
            path = os.path.join(root, name)
            if not name.startswith(".") and name.lower().endswith(".eml") and os.path.isfile(path):
                found.add(path)
    return found


def maildirs_under(directories):
    found = []
    for directory in directories:
        for root, dirs, _ in os.walk(directory):
            dirs.sort()
            if "cur" in dirs or "new" in dirs:
                found.append(root)
    return found


def extracted_parts(part):
    if "extracted" in part:
        yield part
    for child in part.get("children", []):
        yield from extracted_parts(child)
    if "message" in part:
        yield from extracted_parts(part["message"]["parts"])


def main():
    program, probe, schema_path, directories = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    with open(schema_path, encoding="utf-8") as handle:
        schema = json.load(handle)
    jsonschema.Draft202012Validator.check_schema(schema)
    checker = Checker(program, schema)

    paths = files_under(directories)
    if not paths:
        print("no input files found", file=sys.stderr)
        return 1

    # Each file alone, against the library's object for it.
    library = subprocess.run([probe] + paths, check=True, stdout=subprocess.PIPE).stdout.split(b"\n")
    by_file = {}
    for path, expected in zip(paths, library):
        status, output, errors = checker.run(["-f=" + path])
        objects = checker.objects(path, output)
        if errors:
            checker.fail(path, f"standard error: {errors!r}")
        if len(objects) != 1:
            checker.fail(path, f"{len(objects)} objects")
            continue
        line, keys, value = objects[0]
        if value.get("file") != path:
            checker.fail(path, f"names {value.get('file')!r}")
        checker.check_placement(path, keys, mbox=False)
        checker.check_status(path, status, objects)
        if line != expected:
            checker.fail(path, "differs from the library's object")
        by_file[path] = line

    # Whole directories: the same lines, one per .eml file.
    for directory in directories:
        status, output, _ = checker.run(["-r", "-d=" + directory])
        objects = checker.objects(directory, output)
        checker.check_status(directory, status, objects)
        named = [value.get("file") for _, _, value in objects]
        if sorted(named) != sorted(eml_files_under(directory)):
            checker.fail(directory, f"-d named {len(named)} files, expected {len(eml_files_under(directory))}")
        for line, _, value in objects:
            if by_file.get(value.get("file")) != line:
                checker.fail(directory, f"the line of {value.get('file')!r} differs from its -f line")

    # Mailboxes and Maildirs, then every source again with extraction.
    sources = [("--mbox=" + path, True) for path in paths if path.endswith(".mbox")]
    sources += [("--maildir=" + path, False) for path in maildirs_under(directories)]
    with tempfile.TemporaryDirectory() as scratch:
        runs = [([option], mbox) for option, mbox in sources]
        runs += [(["--extract=" + os.path.join(scratch, str(number)), option], mbox)
                 for number, (option, mbox) in enumerate(sources)]
        runs += [(["--extract=" + os.path.join(scratch, "d" + str(number)), "-r", "-d=" + directory], False)
                 for number, directory in enumerate(directories)]
        for args, mbox in runs:
            where = " ".join(args)
            status, output, _ = checker.run(args)
            objects = checker.objects(where, output)
            if not objects:
                checker.fail(where, "no output")
            checker.check_status(where, status, objects)
            extraction = args[0][len("--extract="):] if args[0].startswith("--extract=") else None
            for number, (_, keys, value) in enumerate(objects, 1):
                checker.check_placement(f"{where} line {number}", keys, mbox)
                if value.get("status") != "ok":
                    continue
                for part in extracted_parts(value["parts"]):
                    target = os.path.join(extraction or "", part["extracted"])
                    if extraction is None or not os.path.realpath(target).startswith(
                            os.path.realpath(extraction) + os.sep):
                        checker.fail(where, f"extracted outside the directory: {part['extracted']!r}")
                        continue
                    with open(target, "rb") as handle:
                        written = handle.read()
                    if "message" in part:
                        # An attached message is written whole; the object
                        # describes what it holds, not its bytes.
                        if not written:
                            checker.fail(where, f"{part['extracted']!r} is empty")
                    elif hashlib.sha256(written).hexdigest() != part.get("sha256"):
                        checker.fail(where, f"{part['extracted']!r} does not hold the part's bytes")

    print(f"{len(paths)} files, {len(directories)} directories and {len(sources)} mailboxes checked, "
          f"{checker.failures} problems")
    return 1 if checker.failures else 0


if __name__ == "__main__":
    sys.exit(main())
