#!/usr/bin/python3
"""The official classifier as the project ships it.

    classifier_test.py file       --csv CSV --readme README
    classifier_test.py database   --csv CSV --importer TARLIS-IMPORT --built DB
    classifier_test.py clean-run  --csv CSV --source PROJECT --build BUILD-DIR

file:       the file is the published one, byte for byte: its README's line count and checksum.
database:   the build's database holds every entry of the file in file order, and the importer
            run again on the file gives the same database, byte for byte.
clean-run:  in a clean clone, the step of `./build.sh run` that makes BASE/tarlis.db puts the
            whole classifier there, and keeps a database that is already there.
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


def clean_clone(source, clone):
    """The files a clone of the project holds: those git tracks, and new ones it does not ignore."""
    listed = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                            stdin=subprocess.DEVNULL, capture_output=True)
    expect(listed.returncode == 0, "%s is not a git checkout: %s" % (source, listed.stderr.decode(errors="replace")))
    for name in filter(None, listed.stdout.decode().split("\0")):
        origin = os.path.join(source, name)
        if os.path.lexists(origin):  # deleted, not yet committed
            os.makedirs(os.path.dirname(os.path.join(clone, name)), exist_ok=True)
            shutil.copy2(origin, os.path.join(clone, name), follow_symlinks=False)


def place_classifier(clone, build, cwd):
    """The step of `./build.sh run` that makes BASE/tarlis.db, from the clone's own build.sh."""
    result = subprocess.run(["bash", "-c", 'source "$1/build.sh" && place_classifier', "place", clone],
                            env=dict(os.environ, TARLIS_BUILD_DIR=build), cwd=cwd,
                            stdin=subprocess.DEVNULL, capture_output=True)
    output = (result.stdout + result.stderr).decode(errors="replace").strip()
    expect(result.returncode == 0, "place_classifier failed (%d): %s" % (result.returncode, output))
    return output


def check_clean_run(arguments):
    built = os.path.join(arguments.build, "resources", "classifier", "tarlis.db")
    scratch = tempfile.mkdtemp(prefix="tarlis-clean-run-")
    try:
        clone = os.path.join(scratch, "clone")
        elsewhere = os.path.join(scratch, "elsewhere")
        os.makedirs(elsewhere)
        clean_clone(arguments.source, clone)
        base = os.path.join(clone, "BASE")
        expect(not os.path.lexists(base), "a clean clone already holds BASE")

        # Started from another folder: the database goes into the project folder all the same.
        output = place_classifier(clone, arguments.build, elsewhere)
        print(output)
        database = os.path.join(base, "tarlis.db")
        expect(sorted(os.listdir(base)) == ["tarlis.db"], "BASE holds %s" % sorted(os.listdir(base)))
        expect(read(database) == read(built), "BASE/tarlis.db is not the database the build made")
        expect(os.stat(database).st_mode & 0o777 == 0o644, "BASE/tarlis.db has mode %o" % (os.stat(database).st_mode & 0o777))
        expect_classifier(database, arguments.csv)
        expect(os.listdir(elsewhere) == [], "the current folder got %s" % os.listdir(elsewhere))
        print("a clean clone's BASE/tarlis.db holds the %d entries of the official file" % ENTRIES)

        # A database that is there is never replaced, whatever it holds.
        for case, content in (("another database", None), ("an empty file", b""), ("not a database", b"notes\n")):
            os.remove(database)
            if content is None:
                connection = sqlite3.connect(database)
                connection.execute("CREATE TABLE CODEVDT (id INTEGER PRIMARY KEY, CODE TEXT, NAME TEXT)")
                connection.execute("INSERT INTO CODEVDT VALUES (1, '62.01', 'Разработка программ')")
                connection.commit()
                connection.close()
            else:
                with open(database, "wb") as file:
                    file.write(content)
            before = read(database)
            output = place_classifier(clone, arguments.build, elsewhere)
            expect(read(database) == before, "%s at BASE/tarlis.db was replaced" % case)
            expect(sorted(os.listdir(base)) == ["tarlis.db"], "with %s, BASE now holds %s" % (case, sorted(os.listdir(base))))
            expect("Keeping" in output, "with %s, the step says %r" % (case, output))
            print("%s at BASE/tarlis.db: kept" % case)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("check", choices=("file", "database", "clean-run"))
    parser.add_argument("--csv", required=True)
    parser.add_argument("--readme")
    parser.add_argument("--importer")
    parser.add_argument("--built")
    parser.add_argument("--source")
    parser.add_argument("--build")
    arguments = parser.parse_args()
    check = {"file": check_file, "database": check_database, "clean-run": check_clean_run}[arguments.check]
    try:
        check(arguments)
    except Failure as failure:
        print("FAILED: %s" % failure, flush=True)
        return 1
    print("PASSED")
    return 0


if __name__ == "__main__":
    sys.exit(main())
