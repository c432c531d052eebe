#!/usr/bin/python3
"""The Debian package as a person installs it and starts it from the desktop menu.

    package_test.py --build BUILD-DIR --cpack CPACK --version VERSION --csv OKVED2.CSV --out FOLDER

The package is made with `cpack -G DEB` from the build's own configuration (into FOLDER/package);
its file list, control fields, programs and manual pages (English and Russian) are checked, and
lintian may report no error and no warning. It is unpacked into a scratch root, and the program
is started under a private X server the way its desktop entry says: the entry's Exec, in the entry's Path, both under the root. The window must
carry the class the entry names, list every entry of the classifier with the first one current,
and show no error; closed from its menu, it must leave the installed data as it found it. A
picture of the window is saved as FOLDER/package-main-window.png.
"""

import argparse
import csv
import os
import re
import shlex
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

import xdesktop  # noqa: E402
from e2e_test import GuardedRun, Program, folder_state, step  # noqa: E402
from xdesktop import Failure, log  # noqa: E402

WHOLE_RUN_LIMIT = 280  # seconds; below CTest's limit, so that this script still cleans up
DESKTOP_ENTRY = "usr/share/applications/org.example.tarlis.desktop"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)

# What the package installs, each file with its mode; every folder above them is 0755, all root's.
LAYOUT = [
    ("-rwxr-xr-x", "usr/bin/tarlis"),
    ("-rwxr-xr-x", "usr/bin/tarlis-import"),
    ("-rw-r--r--", DESKTOP_ENTRY),
    ("-rw-r--r--", "usr/share/doc/tarlis/changelog.gz"),
    ("-rw-r--r--", "usr/share/doc/tarlis/copyright"),
    ("-rw-r--r--", "usr/share/doc/tarlis/guide.md.gz"),
    *[("-rw-r--r--", "usr/share/icons/hicolor/%dx%d/apps/tarlis.png" % (size, size)) for size in ICON_SIZES],
    ("-rw-r--r--", "usr/share/man/man1/tarlis-import.1.gz"),
    ("-rw-r--r--", "usr/share/man/man1/tarlis.1.gz"),
    ("-rw-r--r--", "usr/share/man/ru/man1/tarlis-import.1.gz"),
    ("-rw-r--r--", "usr/share/man/ru/man1/tarlis.1.gz"),
    ("-rw-r--r--", "usr/share/metainfo/org.example.tarlis.metainfo.xml"),
    ("-rw-r--r--", "usr/share/tarlis/BASE/tarlis.db"),
]
# Found by dpkg-shlibdeps in the programs; the plugins Qt loads at run time, which it cannot see;
# the font drawn for the Arial the windows ask for; and the Russian spelling dictionary.
DEPENDS = ("libc6", "libqt6core6", "libqt6gui6", "libqt6widgets6", "libsqlite3-0", "libstemmer0d",
           "libhunspell-1.7-0", "libxlsxwriter4", "zlib1g", "qt6-qpa-plugins", "fonts-liberation2",
           "hunspell-ru")


def expect(condition, message):
    if not condition:
        raise Failure(message)


def run(argv, **options):
    result = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, **options)
    return result.returncode, result.stdout.decode(errors="replace"), result.stderr.decode(errors="replace")


def checked(argv, **options):
    status, out, err = run(argv, **options)
    expect(status == 0, "%s failed (%d):\n%s%s" % (" ".join(argv), status, out, err))
    return out


def expected_listing():
    folders = set()
    for _, path in LAYOUT:
        parts = path.split("/")[:-1]
        folders.update("/".join(parts[:depth]) + "/" for depth in range(1, len(parts) + 1))
    lines = ["drwxr-xr-x root/root %s" % folder for folder in folders]
    lines += ["%s root/root %s" % (mode, path) for mode, path in LAYOUT]
    return sorted(lines)


def package_listing(deb):
    lines = []
    for line in checked(["dpkg-deb", "-c", deb]).splitlines():
        fields = line.split(None, 5)
        path = fields[5]
        if path.startswith("./"):
            path = path[2:]
        if path:
            lines.append("%s %s %s" % (fields[0], fields[1], path))
    return sorted(lines)


def desktop_entry(path):
    entry = {}
    with open(path, encoding="utf-8") as file:
        for line in file:
            key, equals, value = line.rstrip("\n").partition("=")
            if equals and "[" not in key:
                entry[key] = value
    return entry


def classifier_entries(csv_path):
    """(CODE, NAME) of each entry of the official file, in its order."""
    with open(csv_path, encoding="utf-8", newline="") as file:
        return [(code if code.strip() else section, name)
                for section, code, name in csv.reader(file, delimiter=";", quotechar='"')]


class PackageCheck:
    def __init__(self, arguments, scratch):
        self.build = arguments.build
        self.cpack = arguments.cpack
        self.version = arguments.version
        self.entries = classifier_entries(arguments.csv)
        self.out = arguments.out
        self.scratch = scratch
        self.root = os.path.join(scratch, "root")

    def make_package(self):
        step("cpack -G DEB from the build's configuration")
        folder = os.path.join(self.out, "package")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        log(checked([self.cpack, "-G", "DEB", "--config", os.path.join(self.build, "CPackConfig.cmake"),
                     "-B", folder]).strip())
        architecture = checked(["dpkg", "--print-architecture"]).strip()
        name = "tarlis_%s_%s.deb" % (self.version, architecture)
        debs = sorted(entry for entry in os.listdir(folder) if entry.endswith(".deb"))
        expect(debs == [name], "cpack made %s, expected %s" % (debs, name))
        return os.path.join(folder, name), architecture

    def check_contents(self, deb, architecture):
        step("the package's files, control fields and programs")
        listing, expected = package_listing(deb), expected_listing()
        expect(listing == expected, "the package holds:\n  %s\nexpected:\n  %s\nmissing: %s\nunexpected: %s" % (
            "\n  ".join(listing), "\n  ".join(expected),
            sorted(set(expected) - set(listing)), sorted(set(listing) - set(expected))))
        log("layout as expected: %d files and folders" % len(listing))

        control = {}
        for line in checked(["dpkg-deb", "-f", deb]).splitlines():
            key, _, value = line.partition(": ")
            control[key] = value
        for key, value in (("Package", "tarlis"), ("Version", self.version), ("Architecture", architecture)):
            expect(control.get(key) == value, "the package's %s is %r, not %r" % (key, control.get(key), value))
        expect(control.get("Homepage", "").startswith("https://"),
               "the package's Homepage is %r, not an https:// address" % control.get("Homepage"))
        depends = {re.split(r"[ (]", item.strip())[0] for item in control.get("Depends", "").split(",")}
        missing = [package for package in DEPENDS if package not in depends]
        expect(not missing, "the package does not depend on %s (Depends: %s)" % (missing, control.get("Depends")))
        log("Depends: %s" % control["Depends"])

        checked(["dpkg-deb", "-x", deb, self.root])
        for program in ("usr/bin/tarlis", "usr/bin/tarlis-import"):
            path = os.path.join(self.root, program)
            dynamic = checked(["readelf", "--dynamic", "--wide", path])
            expect(not re.search(r"\((RPATH|RUNPATH)\)", dynamic), "%s has a library search path:\n%s" % (
                program, "\n".join(line for line in dynamic.splitlines() if "PATH" in line)))
            sections = checked(["readelf", "--section-headers", "--wide", path])
            left = sorted(set(re.findall(r"\] (\.symtab|\.debug_\w+|\.comment)\s", sections)))
            expect(not left, "%s is not stripped: it has %s" % (program, left))
        log("the programs are stripped and have no RUNPATH")

        manuals = os.path.join(self.root, "usr/share/man")
        for language, folder in (("en", "man1"), ("ru", "ru/man1")):
            for program in ("tarlis", "tarlis-import"):
                env = dict(os.environ, MANPATH=manuals, MANWIDTH="80", LC_ALL="C.UTF-8")
                found = checked(["man", "-w", "-L", language, program], env=env).strip()
                expect(found == os.path.join(manuals, folder, program + ".1.gz"),
                       "man -L %s %s finds %r, not the page in %s" % (language, program, found, folder))
                status, out, err = run(["man", "--warnings", "-E", "UTF-8", "-L", language, program], env=env)
                expect(status == 0 and out.strip() and not err.strip(),
                       "man -L %s %s does not show cleanly (%d):\n%s" % (language, program, status, err))
        log("man -L en and man -L ru show tarlis(1) and tarlis-import(1)")

    def check_lintian(self, deb):
        step("lintian")
        # lintian leaves files of its own in its temporary folder: here they go with the scratch.
        temporary = os.path.join(self.scratch, "lintian-tmp")
        os.makedirs(temporary, exist_ok=True)
        status, out, err = run(["lintian", "--fail-on", "error,warning", "--display-info", deb],
                               env=dict(os.environ, TMPDIR=temporary))
        report = [line for line in (out + err).splitlines() if re.match(r"^[EWIPX]: ", line)]
        for line in report:
            log("lintian: " + line)
        errors = [line for line in report if line.startswith(("E: ", "W: "))]
        expect(not errors and status == 0, "lintian reports errors or warnings (status %d):\n%s%s" % (status, out, err))
        log("lintian: no errors, no warnings")

    def start_as_menu_does(self, desktop, scenario):
        step("the program started as its desktop entry says")
        entry = desktop_entry(os.path.join(self.root, DESKTOP_ENTRY))
        log("desktop entry: Exec=%s Path=%s Icon=%s StartupWMClass=%s" % (
            entry.get("Exec"), entry.get("Path"), entry.get("Icon"), entry.get("StartupWMClass")))
        argv = [word for word in shlex.split(entry.get("Exec", "")) if not re.fullmatch(r"%[fFuUick]", word)]
        expect(len(argv) == 1, "the entry's Exec is %r, one program without arguments was expected" % entry.get("Exec"))
        # As the menu finds it: an absolute name, or the first of the usual PATH folders holding it.
        places = [argv[0]] if os.path.isabs(argv[0]) else ["/usr/local/bin/" + argv[0], "/usr/bin/" + argv[0],
                                                            "/bin/" + argv[0]]
        executable = next((self.root + place for place in places if os.access(self.root + place, os.X_OK)), None)
        expect(executable, "the entry's Exec %r is not installed by the package" % argv[0])
        expect(entry.get("Path", "").startswith("/"), "the entry's Path is %r, not a folder" % entry.get("Path"))
        folder = self.root + entry["Path"]
        icons = [size for size in ICON_SIZES if os.path.exists(os.path.join(
            self.root, "usr/share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, entry.get("Icon"))))]
        expect(icons == list(ICON_SIZES), "the entry's Icon %r is installed at the sizes %s only" % (entry.get("Icon"), icons))
        before = folder_state(folder)
        expect("BASE/tarlis.db" in before, "the entry's folder %s holds no BASE/tarlis.db" % entry["Path"])

        program = Program(desktop, executable, self.out, "package")
        program.start(folder)
        app, frame, window, grid = scenario.main_window(program)

        status, out, err = run(["xprop", "-id", str(window), "WM_CLASS"], env=desktop.base_environment())
        classes = re.findall(r'"([^"]*)"', out)
        log("WM_CLASS of the main window: %s" % classes)
        expect(status == 0 and len(classes) == 2, "xprop could not read WM_CLASS: %s%s" % (out, err))
        expect(classes[1] == entry.get("StartupWMClass"),
               "the window's class is %r, the entry's StartupWMClass %r" % (classes[1], entry.get("StartupWMClass")))

        step("every entry of the classifier, the first one current, no error")
        scenario.wait_equal("the grid to list every entry", grid.row_count, len(self.entries), timeout=60)
        row, code, name = scenario.current(grid)
        expect((row, code, name) == (0,) + self.entries[0],
               "row %d (%s %r) is current, expected the first entry %s" % (row, code, name, self.entries[0]))
        last = grid.table.getAccessibleAt(len(self.entries) - 1, grid.code_column).name
        expect(last == self.entries[-1][0], "the last row holds %r, the file's last entry is %r" % (last, self.entries[-1][0]))
        alerts = [shown for shown in scenario.a11y.showing_windows(app) if shown[0] == "alert"]
        expect(not alerts, "a message is showing: %s" % alerts)
        log("%d entries, first %s, last %s, no message" % (grid.row_count(), code, last))
        scenario.screenshot("package-main-window.png", window)

        scenario.exit_by_menu(program, frame, window)

        step("the installed data as it was")
        after = folder_state(folder)
        expect(after == before, "%s changed:\n  before %s\n  after  %s" % (entry["Path"], before, after))
        log("unchanged: %s" % sorted(after))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, help="the build folder, holding CPackConfig.cmake")
    parser.add_argument("--cpack", required=True, help="the cpack program of the build's CMake")
    parser.add_argument("--version", required=True, help="the project's version")
    parser.add_argument("--csv", required=True, help="the official classifier file the package was made from")
    parser.add_argument("--out", required=True, help="where the package, the logs and the picture go")
    arguments = parser.parse_args()
    arguments.out = os.path.abspath(arguments.out)
    os.makedirs(arguments.out, exist_ok=True)
    for stale in ("e2e-failure.png", "package-main-window.png"):
        if os.path.exists(os.path.join(arguments.out, stale)):
            os.remove(os.path.join(arguments.out, stale))
    missing = xdesktop.missing_tools()
    for tool, package in (("dpkg-deb", "dpkg"), ("dpkg-shlibdeps", "dpkg-dev"), ("file", "file"),
                          ("lintian", "lintian"), ("readelf", "binutils"), ("xprop", "x11-utils"), ("man", "man-db")):
        if not shutil.which(tool):
            missing.append("%s (package %s)" % (tool, package))
    def checks(run):
        check = PackageCheck(arguments, run.scratch)
        deb, architecture = check.make_package()
        check.check_contents(deb, architecture)
        check.check_lintian(deb)
        check.start_as_menu_does(run.desktop, run.start_scenario(arguments.out))

    def program_logs():
        return [os.path.join(arguments.out, "e2e-tarlis-package.log")]

    return GuardedRun("tarlis-package-", missing, WHOLE_RUN_LIMIT).run(checks, program_logs)

if __name__ == "__main__":
    sys.exit(main())
