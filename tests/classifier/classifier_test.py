#!/usr/bin/python3
"""The official classifier as the project ships it.

    classifier_test.py file       --csv CSV --readme README
    classifier_test.py database   --csv CSV --importer TARLIS-IMPORT --built DB

file:       the file is the published one, byte for byte: its README's line count and checksum.
database:   the build's database holds every entry of the file in file order, and the importer
            run again on the file gives the same database, byte for byte.
"""

import argparse
import csv
import hashlib
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

ENTRIES = 2950


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


def read(path):
    with open(path, "rb") as file:
        return file.read()


def sha256(path):
    return hashlib.sha256(read(path)).hexdigest()


def csv_entries(path):
    """(id, CODE, NAME) of each line of the official file, as the importer is to store it: in file
    order, a section heading with its letter as its code."""
    with open(path, encoding="utf-8", newline="") as file:
        rows = list(csv.reader(file, delimiter=";", quotechar='"'))
    return [(index, code if code.strip() else section, name)
            for index, (section, code, name) in enumerate(rows, start=1)]


def database_entries(path):
    connection = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    try:
        return connection.execute("SELECT id, CODE, NAME FROM CODEVDT ORDER BY id").fetchall()
    finally:
        connection.close()


def expect_classifier(database, csv_path):
    got, wanted = database_entries(database), csv_entries(csv_path)
    expect(len(wanted) == ENTRIES, "the official file has %d entries, not %d" % (len(wanted), ENTRIES))
    for row, (have, want) in enumerate(zip(got, wanted), start=1):
        expect(have == want, "%s, row %d: %r, the file's line says %r" % (database, row, have, want))
    expect(len(got) == len(wanted), "%s holds %d entries, the file %d" % (database, len(got), len(wanted)))


def check_file(arguments):
    data = read(arguments.csv)
    readme = read(arguments.readme).decode("utf-8")
    recorded = re.search(r"sha256 `([0-9a-f]{64})`", readme)
    expect(recorded, "%s records no sha256" % arguments.readme)
    expect("%s lines" % format(ENTRIES, ",") in readme, "%s does not give the line count %d" % (arguments.readme, ENTRIES))
    expect(not data.startswith(b"\xef\xbb\xbf") and b"\r" not in data and data.endswith(b"\n"),
           "the file is not UTF-8 without BOM with LF line endings and a final newline")
    expect(data.count(b"\n") == ENTRIES, "the file has %d lines, not %d" % (data.count(b"\n"), ENTRIES))
    digest = hashlib.sha256(data).hexdigest()
    expect(digest == recorded.group(1),
           "the file's sha256 is %s, not the published file's %s: it was changed" % (digest, recorded.group(1)))
    print("%s: %d lines, sha256 %s as published" % (arguments.csv, ENTRIES, digest))


def check_database(arguments):
    expect_classifier(arguments.built, arguments.csv)
    print("%s: the %d entries of the file, in its order" % (arguments.built, ENTRIES))
    scratch = tempfile.mkdtemp(prefix="tarlis-classifier-")
    try:
        made = []
        for run in ("first", "second"):
            if made:
                time.sleep(1.1)  # a time written into the file would differ
            target = os.path.join(scratch, run, "tarlis.db")
            # The build's own command (resources/classifier/CMakeLists.txt).
            result = subprocess.run([arguments.importer, "--force", arguments.csv, target],
                                    stdin=subprocess.DEVNULL, capture_output=True)
            expect(result.returncode == 0, "tarlis-import failed (%d): %s"
                   % (result.returncode, result.stderr.decode(errors="replace")))
            made.append(target)
        for target in made:
            expect(read(target) == read(arguments.built),
                   "%s (sha256 %s) differs from the build's %s (sha256 %s)"
                   % (target, sha256(target), arguments.built, sha256(arguments.built)))
        print("two more imports give the same file, sha256 %s" % sha256(arguments.built))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("check", choices=("file", "database"))
    parser.add_argument("--csv", required=True)
    parser.add_argument("--readme")
    parser.add_argument("--importer")
    parser.add_argument("--built")
    arguments = parser.parse_args()
    check = {"file": check_file, "database": check_database}[arguments.check]
    try:
        check(arguments)
    except Failure as failure:
        print("FAILED: %s" % failure, flush=True)
        return 1
    print("PASSED")
    return 0


if __name__ == "__main__":
    sys.exit(main())
