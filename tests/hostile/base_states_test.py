#!/usr/bin/python3
"""BASE as a hostile office leaves it, with the built tarlis reading it: every call the program
makes that could create, change or delete a file, or change its attributes, is watched with
strace, and none may name a path in BASE; afterwards the folder holds what the other program
alone would have left there, byte for byte.

    base_states_test.py --program PATH/TO/tarlis --importer PATH/TO/tarlis-import --out FOLDER [CASE ...]

The program runs offscreen; each case ends it with SIGTERM, after which it must end with status 0
within a few seconds, a message box on screen or not. The states:

  wal-switch-T-N     N rows, another program switching the file to WAL T seconds after the start
  stale-wal          a rollback-mode file with the -wal and -shm of an earlier WAL database beside it
  hot-journal        a rollback-mode file with the journal of a writer killed mid-write
  empty-with-wal     a 0-byte file with a -wal beside it, at the start
  emptied-with-wal   the same while the program runs, as a backup is restored
  tmpdir-in-base     a WAL database with TMPDIR inside BASE, and through a link to it
  tmpdir-full        a WAL database with TMPDIR on a full file system, its message box open (as root)
  fifo, socket, folder   a FIFO, a socket or a folder named tarlis.db, the start-up message open
"""

import argparse
import hashlib
import os
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

WATCHED_CALLS = ("open", "openat", "openat2", "creat", "unlink", "unlinkat", "rename", "renameat", "renameat2",
                 "truncate", "ftruncate", "write", "pwrite64", "writev", "pwritev", "pwritev2", "mkdir", "mkdirat",
                 "rmdir", "link", "linkat", "symlink", "symlinkat", "chmod", "fchmod", "fchmodat", "chown",
                 "fchown", "fchownat", "lchown", "utime", "utimes", "utimensat", "futimesat", "mknod", "mknodat",
                 "fallocate", "setxattr", "fsetxattr", "lsetxattr", "removexattr", "fremovexattr",
                 "lremovexattr")
# Calls that change what they name whatever their flags.
CHANGING = set(WATCHED_CALLS) - {"open", "openat", "openat2"}
WRITE_FLAGS = ("O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND")
END_WITHIN = 2.0  # seconds after SIGTERM


class Failure(Exception):
    pass


def log(text):
    print(text, flush=True)


def expect(condition, message):
    if not condition:
        raise Failure(message)


def folder_state(folder):
    state = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isfile(path) and not os.path.islink(path):
            with open(path, "rb") as file:
                state[name] = hashlib.sha256(file.read()).hexdigest()[:16]
        else:
            state[name] = "<%s>" % ("link" if os.path.islink(path) else "folder" if os.path.isdir(path) else "other")
    return state


def make_database(path, rows, wal=False, marker="ROW"):
    connection = sqlite3.connect(path)
    try:
        if wal:
            connection.execute("PRAGMA journal_mode=WAL")
        connection.execute("CREATE TABLE CODEVDT (id INTEGER PRIMARY KEY, CODE TEXT, NAME TEXT)")
        connection.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                           "INSERT INTO CODEVDT SELECT i, printf('%02d.%02d.%d', i % 100, i % 97, i), "
                           "printf('%s %d Производство изделий и оказание услуг', ?, i) FROM n", (rows, marker))
        connection.commit()
    finally:
        connection.close()


def switch_to_wal(path):
    connection = sqlite3.connect(path)
    try:
        connection.execute("PRAGMA journal_mode=WAL").fetchall()
    finally:
        connection.close()


def leave_log(database, rows, save_to):
    """A WAL database with frames not checkpointed, its -wal and -shm saved as a killed writer
    would leave them."""
    make_database(database, rows, wal=True)
    script = ("import sqlite3, sys, shutil, os\n"
              "c = sqlite3.connect(sys.argv[1])\n"
              "c.execute('PRAGMA wal_autocheckpoint=0')\n"
              "c.execute(\"UPDATE CODEVDT SET NAME = 'WALONLY ' || NAME\")\n"
              "c.commit()\n"
              "for suffix in ('-wal', '-shm'):\n"
              "    shutil.copyfile(sys.argv[1] + suffix, sys.argv[2] + suffix)\n"
              "os._exit(0)\n")
    subprocess.run([sys.executable, "-c", script, database, save_to], check=True)
    for suffix in ("", "-wal", "-shm"):
        if os.path.exists(database + suffix):
            os.remove(database + suffix)


class Trace:
    """The program under strace; the calls that could change files, with the paths they name."""

    def __init__(self, out, name):
        self.path = os.path.join(out, "%s.strace" % name)

    def command(self, program):
        return ["strace", "-f", "-qq", "-y", "-s", "256", "-e", "trace=" + ",".join(WATCHED_CALLS),
                "-o", self.path, program]

    def wait_for_opening(self, path, process, within=30.0):
        """Waits until the program has opened the file; the moment it has."""
        deadline = time.monotonic() + within
        while time.monotonic() < deadline and process.poll() is None:
            if os.path.exists(self.path):
                with open(self.path, errors="replace") as trace:
                    if any('"%s"' % path in line or '/BASE/tarlis.db"' in line for line in trace):
                        return time.monotonic()
            time.sleep(0.005)
        raise Failure("the program did not open %s" % path)

    def changes_in(self, folder, cwd):
        """The calls that would create, change or delete something in folder."""
        folder = os.path.realpath(folder)
        found = []
        with open(self.path, errors="replace") as trace:
            for line in trace:
                match = re.match(r"\s*\d+\s+(\w+)\((.*)", line)
                if not match or match.group(1) not in WATCHED_CALLS:
                    continue
                call, rest = match.group(1), match.group(2)
                if call in ("write", "pwrite64", "writev", "pwritev", "pwritev2", "ftruncate", "fchmod", "fchown",
                            "fallocate", "fsetxattr", "fremovexattr"):
                    named = re.findall(r"^\d+<([^>]*)>", rest)
                else:
                    named = [os.path.normpath(os.path.join(cwd, p)) for p in re.findall(r'"([^"]*)"', rest)]
                    named += re.findall(r"= \d+<([^>]*)>", rest)
                    if call in ("open", "openat", "openat2") and not any(flag in rest for flag in WRITE_FLAGS):
                        continue
                if re.search(r"= -1 ", rest):
                    continue  # refused by the system: nothing was changed
                for path in named:
                    real = os.path.realpath(path) if os.path.exists(os.path.dirname(path) or "/") else path
                    if real == folder or real.startswith(folder + os.sep):
                        found.append(line.strip())
                        break
        return found


class Skipped(Exception):
    pass


class Case:
    def __init__(self, name, prepare, during=None, env=None, expect_after=None, cleanup=None):
        self.name = name
        self.cleanup = cleanup  # (scratch) -> None, whatever happened
        self.prepare = prepare  # (base folder, scratch) -> None
        self.during = during or []  # [(seconds after start, action(base))]
        self.env = env or (lambda base, scratch: {})
        self.expect_after = expect_after  # (state before, state after) -> None, or the default


def cases(importer):
    result = []

    def wal_switch(seconds, rows):
        def prepare(base, scratch):
            make_database(os.path.join(base, "tarlis.db"), rows)

        def after(before, after_state):
            expect(sorted(after_state) == ["tarlis.db"],
                   "BASE holds %s; the other program alone leaves only tarlis.db" % sorted(after_state))
        return Case("wal-switch-%.1f-%d" % (seconds, rows), prepare,
                    during=[(seconds, lambda base: switch_to_wal(os.path.join(base, "tarlis.db")))],
                    expect_after=after)

    for rows in (2950, 300000):
        for seconds in (0.1, 0.2, 0.4):
            result.append(wal_switch(seconds, rows))

    def stale_wal(base, scratch):
        database = os.path.join(base, "tarlis.db")
        leave_log(database, 3000, os.path.join(scratch, "saved"))
        fresh = os.path.join(scratch, "fresh.db")
        make_database(fresh, 3000, marker="MAIN")
        shutil.copyfile(fresh, database)
        for suffix in ("-wal", "-shm"):
            shutil.copyfile(os.path.join(scratch, "saved" + suffix), database + suffix)
    result.append(Case("stale-wal", stale_wal))

    def hot_journal(base, scratch):
        database = os.path.join(base, "tarlis.db")
        make_database(database, 3000)
        script = ("import sqlite3, sys, os\n"
                  "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                  "c.execute('PRAGMA cache_size=1')\n"
                  "c.execute('BEGIN')\n"
                  "c.execute(\"UPDATE CODEVDT SET NAME = 'UNDONE ' || NAME\")\n"
                  "os._exit(0)\n")
        subprocess.run([sys.executable, "-c", script, database], check=True)
        expect(os.path.exists(database + "-journal"), "the killed writer left no journal")
    result.append(Case("hot-journal", hot_journal))

    def empty_with_wal(base, scratch):
        leave_log(os.path.join(base, "tarlis.db"), 3000, os.path.join(scratch, "saved"))
        open(os.path.join(base, "tarlis.db"), "wb").close()
        shutil.copyfile(os.path.join(scratch, "saved-wal"), os.path.join(base, "tarlis.db-wal"))
    result.append(Case("empty-with-wal", empty_with_wal))

    def emptied_prepare(base, scratch):
        leave_log(os.path.join(scratch, "backup.db"), 3000, os.path.join(scratch, "saved"))
        make_database(os.path.join(base, "tarlis.db"), 3000)

    def restore_log(base):
        scratch = os.path.dirname(os.path.dirname(base))
        shutil.copyfile(os.path.join(scratch, "saved-wal"), os.path.join(base, "tarlis.db-wal"))
        with open(os.path.join(base, "tarlis.db"), "r+b") as file:
            file.truncate(0)
    result.append(Case("emptied-with-wal", emptied_prepare, during=[(1.0, restore_log)]))

    def wal_database(base, scratch):
        make_database(os.path.join(base, "tarlis.db"), 3000, wal=True)
        os.makedirs(os.path.join(base, "tmp"))
        os.symlink(os.path.join(base, "tmp"), os.path.join(scratch, "link-to-base"))
    result.append(Case("tmpdir-in-base", wal_database,
                       env=lambda base, scratch: {"TMPDIR": os.path.join(base, "tmp")}))
    result.append(Case("tmpdir-linked-into-base", wal_database,
                       env=lambda base, scratch: {"TMPDIR": os.path.join(scratch, "link-to-base")}))

    def full_tmpdir(base, scratch):
        if os.geteuid() != 0:
            raise Skipped("a full file system is made as a small tmpfs, which only root may mount")
        make_database(os.path.join(base, "tarlis.db"), 3000, wal=True)
        full = os.path.join(scratch, "full")
        os.makedirs(full)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16k", "tmpfs", full], check=True)
        filler = os.open(os.path.join(full, "filler"), os.O_WRONLY | os.O_CREAT, 0o644)
        try:
            while os.write(filler, b"x" * 512) > 0:
                pass
        except OSError:
            pass  # full
        finally:
            os.close(filler)

    def unmount_full(scratch):
        full = os.path.join(scratch, "full")
        if os.path.ismount(full):
            subprocess.run(["umount", full], check=False)
    result.append(Case("tmpdir-full", full_tmpdir, env=lambda base, scratch: {"TMPDIR": os.path.join(scratch, "full")},
                       cleanup=unmount_full))

    result.append(Case("fifo", lambda base, scratch: os.mkfifo(os.path.join(base, "tarlis.db"))))

    def socket_file(base, scratch):
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        listener.bind(os.path.join(base, "tarlis.db"))
        listener.close()
    result.append(Case("socket", socket_file))
    result.append(Case("folder", lambda base, scratch: os.makedirs(os.path.join(base, "tarlis.db"))))
    return result


def traced_child(pid):
    with open("/proc/%d/task/%d/children" % (pid, pid)) as children:
        found = children.read().split()
    expect(found, "strace has no child")
    return int(found[0])


def run_case(case, program, out, scratch_root, run_seconds):
    scratch = tempfile.mkdtemp(prefix=case.name + "-", dir=scratch_root)
    folder = os.path.join(scratch, "run")
    base = os.path.join(folder, "BASE")
    os.makedirs(base)
    try:
        case.prepare(base, scratch)
        run_prepared(case, program, out, scratch, folder, base, run_seconds)
    finally:
        if case.cleanup:
            case.cleanup(scratch)


def run_prepared(case, program, out, scratch, folder, base, run_seconds):
    trace = Trace(out, case.name)
    env = dict(os.environ)
    # Qt keeps its runtime folder in TMPDIR when the session names none; a desktop session does.
    env.update({"QT_QPA_PLATFORM": "offscreen", "TMPDIR": os.path.join(scratch, "tmp"),
                "XDG_RUNTIME_DIR": os.path.join(scratch, "runtime")})
    # LeakSanitizer cannot work under ptrace; the rest of the sanitizers' checks stay on.
    if "ASAN_OPTIONS" in env:
        env["ASAN_OPTIONS"] += ":detect_leaks=0"
    os.makedirs(env["TMPDIR"])
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    env.update(case.env(base, scratch))
    tmpdir_before = sorted(os.listdir(env["TMPDIR"]))
    process = subprocess.Popen(trace.command(program), cwd=folder, env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=open(os.path.join(out, case.name + ".log"), "wb"))
    try:
        # What happens "while rows load" is timed from the program's first opening of the file.
        started = trace.wait_for_opening(os.path.join(base, "tarlis.db"), process) if case.during else time.monotonic()
        for at, action in sorted(case.during, key=lambda item: item[0]):
            time.sleep(max(0.0, started + at - time.monotonic()))
            action(base)
        before_stop = folder_state(base)
        time.sleep(max(0.0, started + run_seconds - time.monotonic()))
        expect(process.poll() is None, "the program ended by itself with status %s" % process.returncode)
        # The program is strace's child; strace ends with it, with its status.
        os.kill(traced_child(process.pid), signal.SIGTERM)
        try:
            status = process.wait(timeout=END_WITHIN)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end within %.0f s of SIGTERM" % END_WITHIN)
        expect(status == 0, "the program ended with status %d after SIGTERM, not 0" % status)
        changes = trace.changes_in(base, folder)
        expect(not changes, "the program changed BASE:\n    " + "\n    ".join(changes[:20]))
        after = folder_state(base)
        if case.expect_after:
            case.expect_after(before_stop, after)
        else:
            expect(after == before_stop, "BASE changed: before %s, after %s" % (before_stop, after))
        left = sorted(os.listdir(env["TMPDIR"])) if os.path.isdir(env["TMPDIR"]) else []
        expect(left == tmpdir_before, "the temporary folder holds %s, and held %s before" % (left, tmpdir_before))
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--importer", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--seconds", type=float, default=3.0, help="how long each case runs before SIGTERM")
    parser.add_argument("cases", nargs="*")
    arguments = parser.parse_args()
    arguments.program = os.path.abspath(arguments.program)
    if not shutil.which("strace"):
        print("strace is not installed (Debian package strace)")
        return 1
    os.makedirs(arguments.out, exist_ok=True)
    scratch_root = tempfile.mkdtemp(prefix="tst_base_states-")
    failed = []
    try:
        for case in cases(arguments.importer):
            if arguments.cases and case.name not in arguments.cases:
                continue
            log("== %s" % case.name)
            try:
                run_case(case, arguments.program, arguments.out, scratch_root, arguments.seconds)
                log("   passed")
            except Skipped as reason:
                log("   skipped: %s" % reason)
            except Failure as failure:
                log("   FAILED: %s" % failure)
                failed.append(case.name)
    finally:
        shutil.rmtree(scratch_root, ignore_errors=True)
    if failed:
        log("failed: %s" % ", ".join(failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
