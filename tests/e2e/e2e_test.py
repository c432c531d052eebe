#!/usr/bin/python3
"""The program as a person uses it: the built tarlis under a real X server, driven by key
presses through xdotool, and read back through the accessibility tree as a screen reader
reads it.

    e2e_test.py --program PATH/TO/tarlis --out FOLDER

Four runs: one on a small classifier database; one on a large WAL database, where the menu's
commands are tried through their accessible actions while a search works, and the program is
ended by the window manager's close and by SIGTERM during a search, after which no private copy
may remain in TMPDIR; one in a folder without BASE, started with
Qt's command-line options, which the program must ignore; one on screens too small for the
window once Qt scales it up (a second X server), where the window's top-left corner must stay
on the screen. Each step is logged; every condition is waited for within a bound; every process
started here is stopped at the end, also when a check fails. A picture of the main window after
a search is saved in FOLDER as e2e-main-window.png, of the window on each small screen as
e2e-screen-WIDTHxHEIGHT.png (and of the whole screen as e2e-failure.png when a check fails).
"""

import argparse
import hashlib
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import traceback

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import xdesktop  # noqa: E402
import xshot  # noqa: E402
from xdesktop import Failure, Stopped, log  # noqa: E402

MAIN_TITLE = "Справочник ТАРЛИС v1.0"
GRID_NAME = "Классификатор видов деятельности"
SEARCH_LINE = "Строка поиска"
NOT_FOUND_CAPTION = "Сообщение!"
NOT_FOUND_TEXT = "Код вида деятельности по запросу не найден!"
OPEN_FAILED_TEXT = "Не удалось открыть базу данных «BASE/tarlis.db»"
ABOUT_TITLE = "О программе"
PICKER_TITLE = "Подбор кодов"
# A code typed without its dot finds it in "Подбор кодов".
PICKER_QUERY = ("6201", "62.01")

WHOLE_RUN_LIMIT = 480  # seconds; below CTest's own limit, so that this script still cleans up
WAIT = 20.0  # seconds for any one condition

# (id, CODE, NAME). The ids are not in code order: the grid shows the table's own order (by id),
# Find goes in code order.
CLASSIFIER = [
    (1, "62.01", "Разработка компьютерного программного обеспечения"),
    (2, "03.22", "Рыбоводство пресноводное"),
    (3, "01.1", "Выращивание однолетних культур"),
    (4, "10.11", "Переработка и консервирование мяса (кроме группировки 01.1)"),
    (5, "01.50", "Смешанное сельское хозяйство: выращивание культур в сочетании с разведением животных"),
    (6, "01.6", "Деятельность вспомогательная в области производства сельскохозяйственных культур"),
    (7, "01.13", "Выращивание овощей, бахчевых, корнеплодных и клубнеплодных культур"),
    (8, "02.10", "Лесоводство и прочая лесохозяйственная деятельность"),
    (9, "02", "Лесоводство и лесозаготовки"),
    (10, "46.21", "Торговля оптовая зерном, семенами и кормами для сельскохозяйственных животных"),
    (11, "01.4", "Животноводство"),
    (12, "01", "Растениеводство и животноводство, охота и предоставление соответствующих услуг"),
    (13, "A", "РАЗДЕЛ A. СЕЛЬСКОЕ, ЛЕСНОЕ ХОЗЯЙСТВО, ОХОТА, РЫБОЛОВСТВО И РЫБОВОДСТВО"),
    (14, "85.41", "Образование дополнительное детей и взрослых"),
    (15, "01.11", "Выращивание зерновых культур"),
]
GRID_ORDER = [code for _, code, _ in sorted(CLASSIFIER)]
# "01.1": the codes that start with it, and 10.11 whose name holds it; in code order, round again.
CODE_SEARCH = ("01.1", ["01.1", "01.11", "01.13", "10.11", "01.1"])
# Typed in mixed case: found where the name has the word capitalised or in lower case (01.50).
NAME_SEARCH = ("вЫРАЩ", ["01.1", "01.11", "01.13", "01.50", "01.1"])
NOT_FOUND_SEARCH = "ягуар"
# The quick filter keeps the grid's own order.
QUICK_FILTER = ("01.1", ["01.1", "01.13", "01.11"])
# A table large enough that a search of every name takes a few seconds: the long-work window comes
# up, and the program is asked to do something else meanwhile. The file is in WAL mode, so that it
# is read from a private copy, which must be gone once the program has ended, however it ended.
LONG_ROWS = 1000000
LONG_WORK_NAME = "Поиск по справочнику…"
# New texts each time (a text searched again only steps): each matches every row.
LONG_SEARCHES = ["производство", "производств", "производст", "роизводство", "роизводств", "роизводст",
                 "оизводство", "оизводств"]
ROUNDS = 3
# Options Qt would take from a command line. The program reads none: it must open on the X server,
# laid out left to right, as without them.
QT_OPTIONS = ["-platform", "offscreen", "-reverse"]
# Screens the main window does not fit on once scaled: (screen, Qt's scaling setting, whether it
# still fits across). Its size stays; its top-left corner stays on the screen.
SMALL_SCREENS = [
    ("1024x768x24", {"QT_FONT_DPI": "144"}, False),
    ("1920x1080x24", {"QT_SCALE_FACTOR": "2"}, True),
]


def step(title):
    log("== " + title)


def expect(condition, message):
    if not condition:
        raise Failure(message)


def folder_state(folder):
    """Every file and folder below folder, with each file's size, checksum and modification time."""
    state = {}
    for base, folders, files in os.walk(folder):
        for name in folders:
            state[os.path.relpath(os.path.join(base, name), folder) + "/"] = None
        for name in files:
            path = os.path.join(base, name)
            with open(path, "rb") as file:
                digest = hashlib.sha256(file.read()).hexdigest()
            info = os.stat(path)
            state[os.path.relpath(path, folder)] = (info.st_size, digest, info.st_mtime_ns)
    return state


def make_long_classifier(path, rows):
    os.makedirs(os.path.dirname(path))
    connection = sqlite3.connect(path)
    try:
        connection.execute("PRAGMA journal_mode=WAL")
        connection.execute("CREATE TABLE CODEVDT (id INTEGER PRIMARY KEY, CODE TEXT, NAME TEXT)")
        connection.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                           "INSERT INTO CODEVDT SELECT i, printf('%07d', i), printf('%d производство %.300c', i, 'o') "
                           "FROM n", (rows,))
        connection.commit()
    finally:
        connection.close()


def make_classifier(path):
    os.makedirs(os.path.dirname(path))
    connection = sqlite3.connect(path)
    try:
        connection.execute("CREATE TABLE CODEVDT (id INTEGER PRIMARY KEY, CODE TEXT, NAME TEXT)")
        # Inserted out of id order: the table keeps them by id all the same.
        rows = sorted(CLASSIFIER, key=lambda row: row[1])
        connection.executemany("INSERT INTO CODEVDT (id, CODE, NAME) VALUES (?, ?, ?)", rows)
        connection.commit()
    finally:
        connection.close()


class Keyboard:
    """Key presses through the X server's test extension, as from a real keyboard; on the
    desktop's display, or on another one. Every key pressed is on the keyboard's map (the Russian
    layout and the US one, which the desktop gives each X server), so that xdotool never
    binds a key for a moment to type it."""

    def __init__(self, desktop, display=None):
        self.desktop = desktop
        self.display = display

    def _xdotool(self, *arguments, check=True):
        env = self.desktop.base_environment()
        if self.display:
            env["DISPLAY"] = self.display
        result = subprocess.run(["xdotool", *arguments], env=env,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        if check and result.returncode != 0:
            raise Failure("xdotool %s failed: %s" % (" ".join(arguments), result.stderr.decode(errors="replace")))
        return result.stdout.decode(errors="replace")

    def key(self, *keys):
        log("keys: " + " ".join(keys))
        off_the_map = [name for key in keys for name in key.split("+")
                       if name.startswith("Cyrillic_") and name not in xdesktop.RUSSIAN_KEYSYMS]
        expect(not off_the_map, "no key of the keyboard holds %s" % ", ".join(off_the_map))
        self._xdotool("key", "--delay", "60", *keys)

    def type(self, text):
        log("typing %r" % text)
        off_the_map = sorted({character for character in text
                              if not (character.isascii() and character.isprintable())
                              and not xdesktop.russian_keysym(character)})
        expect(not off_the_map, "no key of the keyboard holds %s, in %r"
               % (", ".join(map(repr, off_the_map)), text))
        self._xdotool("type", "--delay", "60", "--", text)

    def focus(self, window):
        self._xdotool("windowfocus", str(window))

    def geometry(self, window):
        """(left, top, width, height) of the window on its screen, and the screen's (width, height)."""
        fields = dict(line.split("=", 1) for line in
                      self._xdotool("getwindowgeometry", "--shell", str(window)).split())
        screen = self._xdotool("getdisplaygeometry", "--screen", fields["SCREEN"]).split()
        return (int(fields["X"]), int(fields["Y"]), int(fields["WIDTH"]), int(fields["HEIGHT"])), \
            (int(screen[0]), int(screen[1]))

    def windows(self, pid):
        """(X window id, title) of each window of the process that is on the screen."""
        found = self._xdotool("search", "--onlyvisible", "--pid", str(pid), "--name", "", check=False).split()
        windows = []
        for window in found:
            title = self._xdotool("getwindowname", window, check=False).rstrip("\n")
            windows.append((int(window), title))
        return windows


class Program:
    def __init__(self, desktop, executable, out, label):
        self.desktop = desktop
        self.executable = executable
        self.log_path = os.path.join(out, "e2e-tarlis-%s.log" % label)
        self.process = None
        self.label = label

    def start(self, folder, arguments=(), environment=None):
        """Starts the program in the folder. Qt's settings are given as environment variables, as
        the program reads no command line."""
        env = self.desktop.base_environment()
        env.update({
            "QT_QPA_PLATFORM": "xcb",
            "QT_ACCESSIBILITY": "1",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "NO_AT_BRIDGE": "0",
        })
        env.update(environment or {})
        output = open(self.log_path, "wb")
        self.process = self.desktop.start("tarlis (%s)" % self.label, [self.executable, *arguments], env=env,
                                          cwd=folder, stdout=output, stderr=output)
        output.close()

    def wait_exit(self, timeout=WAIT):
        deadline = time.monotonic() + timeout
        while self.process.poll() is None:
            if time.monotonic() >= deadline:
                raise Failure("the program did not end within %.0f s" % timeout)
            time.sleep(0.05)
        return self.process.returncode



class Scenario:
    def __init__(self, desktop, keyboard, a11y, out):
        self.desktop = desktop
        self.keyboard = keyboard
        self.a11y = a11y
        self.out = out

    # ---- steps used by both runs ------------------------------------------------------------

    def wait(self, what, probe, timeout=WAIT):
        return self.a11y.wait_for(what, probe, timeout)

    def wait_equal(self, what, read, expected, timeout=WAIT):
        """Waits for read() to give the expected value; fails naming what it gave last."""
        last = []

        def probe():
            last[:] = [read()]
            return last[0] == expected
        try:
            self.wait(what, probe, timeout)
        except Failure as failure:
            raise Failure("%s; it reads %s, expected %s" % (failure, last[0] if last else "nothing", expected))

    def main_window(self, program):
        step("the main window appears")
        app = self.wait("the program to appear in the accessibility tree",
                        lambda: self.a11y.application(program.process.pid))
        frame = self.wait("the main window %r" % MAIN_TITLE, lambda: self.a11y.showing_window(app, "frame", MAIN_TITLE))
        window = self.wait("the main window on the X server",
                           lambda: next((w for w, title in self.keyboard.windows(program.process.pid)
                                         if title == MAIN_TITLE), None))
        log("main window: X window %#x titled %r" % (window, MAIN_TITLE))
        grid_accessible = self.wait("the grid %r" % GRID_NAME, lambda: self.a11y.find(frame, "table", GRID_NAME))
        return app, frame, window, self.a11y.Grid(grid_accessible)

    def give_focus_to(self, window, accessible, what):
        """Makes the window the active one. There is no window manager under Xvfb to give the
        focus back when a dialog closes, so the focus is set as one would by clicking."""
        import pyatspi
        try:
            self.wait(what + " to be active", lambda: self.a11y.has_state(accessible, pyatspi.STATE_ACTIVE), 1.0)
            return
        except Failure:
            pass
        log("focusing %s (X window %#x)" % (what, window))
        self.keyboard.focus(window)
        self.wait(what + " to be active", lambda: self.a11y.has_state(accessible, pyatspi.STATE_ACTIVE))

    def focused(self, accessible, what, timeout=WAIT):
        import pyatspi
        self.wait(what + " to have the keyboard focus",
                  lambda: self.a11y.has_state(accessible, pyatspi.STATE_FOCUSED), timeout)

    def type_into(self, accessible, text, read=None):
        """Empties the field and types the text, which must arrive as typed. Every letter is on a
        key of the keyboard's map, so that no key is bound anew while it is typed."""
        read = read or (lambda: self.a11y.text_of(accessible))
        self.keyboard.key("ctrl+a", "BackSpace")
        self.wait_equal("the field to be empty", read, "")
        self.keyboard.type(text)
        self.wait_equal("%r to arrive" % text, read, text)

    def current(self, grid, what="the grid's current row"):
        return self.wait(what, grid.current)

    def step_through(self, grid, search, expected):
        """Presses Enter once for each expected match and notes the row each press selects."""
        seen = []
        previous = self.current(grid)[1]
        for _ in expected:
            self.keyboard.key("Return")
            try:
                self.wait("the selection to move from %r" % previous,
                          lambda: (grid.current() or (None, previous))[1] != previous, 10)
            except Failure as failure:
                log(str(failure))
            previous = self.current(grid)[1]
            seen.append(previous)
            log("selected: %s" % previous)
        expect(seen == expected, "Enter on %r selected %s, expected %s" % (search, seen, expected))

    def screenshot(self, name, window=0, display=None):
        path = os.path.join(self.out, name)
        try:
            data = xshot.grab_png(display or self.desktop.display, window)
        except Exception as error:
            raise Failure("no picture of the screen: %s" % error)
        with open(path, "wb") as file:
            file.write(data)
        log("picture saved: %s" % path)

    def wait_gone(self, app, role_name, name, what):
        self.wait(what + " to close", lambda: self.a11y.showing_window(app, role_name, name) is None)

    def exit_by_menu(self, program, frame, window):
        step("«Выход» from the keyboard (Alt+В) ends the program with status 0")
        self.give_focus_to(window, frame, "the main window")
        self.keyboard.key("alt+Cyrillic_ve")
        status = program.wait_exit()
        log("the program ended with status %d" % status)
        expect(status == 0, "the program ended with status %d, not 0" % status)

    # ---- the run on a database --------------------------------------------------------------

    def run_on_database(self, executable, scratch):
        import pyatspi
        a11y = self.a11y
        folder = os.path.join(scratch, "with-database")
        os.makedirs(folder)
        database = os.path.join(folder, "BASE", "tarlis.db")
        make_classifier(database)
        before = folder_state(folder)
        log("database %s: %d rows, sha256 %s" % (database, len(CLASSIFIER), before["BASE/tarlis.db"][1]))

        program = Program(self.desktop, executable, self.out, "database")
        program.start(folder)
        app, frame, window, grid = self.main_window(program)
        a11y.log_tree(frame)

        step("the grid holds the table in its own order, the first row current")
        self.wait_equal("the grid to show the table's rows", grid.codes, GRID_ORDER)
        row, code, name = self.current(grid)
        expect((row, code) == (0, GRID_ORDER[0]),
               "at start row %d (%s) is current, expected the first row (%s)" % (row, code, GRID_ORDER[0]))
        expect(name == CLASSIFIER[0][2], "the first row's name reads %r" % name)

        step("every control says what it is")
        a11y.check_labelled(frame, "the main window")
        search_line = self.wait("the search line", lambda: a11y.find(frame, "text", SEARCH_LINE))
        a11y.check_labelled(search_line, "the search line")
        a11y.check_labelled(self.wait("the Find button", lambda: a11y.find(frame, "push button", "Найти")),
                            "the Find button")
        a11y.check_labelled(grid.accessible, "the grid")
        navigator = self.wait("the record navigator", lambda: a11y.find(frame, "filler", "Навигатор записей"))
        a11y.check_labelled(navigator, "the record navigator")
        buttons = {button.name: button for button in a11y.find_all(navigator, "push button")}
        for name in ("Первая запись", "Предыдущая запись", "Следующая запись", "Последняя запись"):
            expect(name in buttons, "the navigator has no button %r (it has %s)" % (name, sorted(buttons)))
            a11y.check_labelled(buttons[name], "the navigator button")
        menu_bar = self.wait("the menu bar", lambda: a11y.find(frame, "menu bar"))
        a11y.check_labelled(menu_bar, "the menu bar")
        items = [item.name for item in a11y.children(menu_bar)]
        expect(items == ["Выход", ABOUT_TITLE, "Подбор кодов"], "the menu reads %s" % items)

        step("the search line takes the keys")
        self.give_focus_to(window, frame, "the main window")
        try:
            self.focused(search_line, "the search line", 3)
        except Failure:
            log("the search line has not the focus; moving there with Tab")
            self.keyboard.key("Tab")
            self.focused(search_line, "the search line")

        step("a code start, Enter after Enter: every match in code order, then round again")
        self.type_into(search_line, CODE_SEARCH[0])
        self.step_through(grid, *CODE_SEARCH)

        step("the navigator's «Первая запись», pressed through its accessible action")
        first = buttons["Первая запись"].queryAction()
        actions = [first.getName(index) for index in range(first.nActions)]
        expect(actions, "the navigator button offers no action")
        first.doAction(0)
        self.wait("the first row to be current", lambda: (grid.current() or (None,))[0] == 0)

        step("a name fragment typed in mixed case")
        self.type_into(search_line, NAME_SEARCH[0])
        self.step_through(grid, *NAME_SEARCH)
        self.screenshot("e2e-main-window.png", window)

        step("a text found nowhere: a message says so, Enter closes it")
        before_miss = self.current(grid)
        self.type_into(search_line, NOT_FOUND_SEARCH)
        self.keyboard.key("Return")
        box = self.wait("the message %r" % NOT_FOUND_CAPTION,
                        lambda: a11y.showing_window(app, "alert", NOT_FOUND_CAPTION))
        self.wait_equal("the message's text", lambda: [label.name for label in a11y.find_all(box, "label")],
                        [NOT_FOUND_TEXT])
        self.wait_equal("the message's one button", lambda: [button.name for button in a11y.find_all(box, "push button")],
                        ["OK"])
        log("X windows now: %s" % self.keyboard.windows(program.process.pid))
        self.wait("the message to be active", lambda: a11y.has_state(box, pyatspi.STATE_ACTIVE))
        self.keyboard.key("Return")
        self.wait_gone(app, "alert", NOT_FOUND_CAPTION, "the message")
        expect(self.current(grid) == before_miss,
               "a search that found nothing moved the grid from %s to %s" % (before_miss, self.current(grid)))
        self.give_focus_to(window, frame, "the main window")

        step("«О программе» from the keyboard (Alt+О) opens the About window, Enter closes it")
        self.keyboard.key("alt+Cyrillic_o")
        about = self.wait("the About window", lambda: a11y.showing_window(app, "dialog", ABOUT_TITLE))
        a11y.log_tree(about, 2)
        ok = self.wait("the About window's OK button", lambda: a11y.find(about, "push button"))
        self.focused(ok, "the About window's OK button")
        a11y.check_labelled(ok, "the About window's OK button", "OK")
        a11y.check_labelled(self.wait("the logo", lambda: a11y.find(about, "image")), "the About window's logo")
        links = a11y.find_all(about, "link")
        expect(links, "the About window shows no addresses")
        for link in links:
            a11y.check_labelled(link, "an About window link")
        self.keyboard.key("Return")
        self.wait_gone(app, "dialog", ABOUT_TITLE, "the About window")
        self.give_focus_to(window, frame, "the main window")

        step("Tab reaches the grid; Down moves the current row")
        self.focused(search_line, "the search line")
        self.keyboard.key("Tab")
        self.focused(grid.accessible, "the grid")
        row = self.current(grid)[0]
        self.keyboard.key("Down")
        self.wait("the row below (%d) to be current" % (row + 1), lambda: (grid.current() or (None,))[0] == row + 1)

        step("Ctrl+F in the grid opens its find dialog, Esc closes it")
        self.keyboard.key("ctrl+f")
        find_dialog = self.wait("the dialog «Поиск»", lambda: a11y.showing_window(app, "dialog", "Поиск"))
        a11y.log_tree(find_dialog, 1)
        what = self.wait("the field «Что искать»", lambda: a11y.find(find_dialog, "text", "Что искать"))
        self.focused(what, "the field «Что искать»")
        self.keyboard.key("Escape")
        self.wait_gone(app, "dialog", "Поиск", "the dialog «Поиск»")
        # The grid hands the keys back to itself when its dialog closes.
        self.wait("the main window to be active again", lambda: a11y.has_state(frame, pyatspi.STATE_ACTIVE))
        self.focused(grid.accessible, "the grid")

        step("Ctrl+Q shows the quick filter; it filters as one types; Ctrl+H hides it and lifts it")
        focus = a11y.FocusLog()
        try:
            focus.clear()
            self.keyboard.key("ctrl+q")
            editor = focus.wait_for("text", "Быстрый фильтр: Код")
            a11y.check_labelled(editor, "the quick-filter field")
            self.type_into(editor, QUICK_FILTER[0])
            self.wait_equal("the grid to show only the codes holding %r" % QUICK_FILTER[0], grid.codes,
                            QUICK_FILTER[1])
            self.keyboard.key("ctrl+h")
            self.wait_equal("the grid to show every row again", grid.codes, GRID_ORDER)
            self.focused(grid.accessible, "the grid")
        finally:
            focus.close()

        self.pick_codes(program, app, frame, window, menu_bar)
        self.exit_by_menu(program, frame, window)

        step("the database and its folder are as they were")
        after = folder_state(folder)
        expect(after == before, "the folder changed:\n  before %s\n  after  %s" % (before, after))
        log("unchanged: %s" % sorted(after))

    def pick_codes(self, program, app, frame, window, menu_bar):
        import pyatspi
        a11y = self.a11y

        def showing_picker():
            return next((w for w in a11y.children(app)
                         if w.name == PICKER_TITLE and a11y.has_state(w, pyatspi.STATE_SHOWING)), None)
        step("F3 opens «Подбор кодов»; a code typed without its dot is found; Enter adds it to the list")
        self.give_focus_to(window, frame, "the main window")
        self.keyboard.key("F3")
        picker = self.wait("the window %r" % PICKER_TITLE, showing_picker)
        expect(a11y.role(picker) == "frame", "«Подбор кодов» is a %r, not a window" % a11y.role(picker))
        a11y.log_tree(picker, 3)
        picker_window = self.wait("the window %r on the X server" % PICKER_TITLE,
                                  lambda: next((w for w, title in self.keyboard.windows(program.process.pid)
                                                if title == PICKER_TITLE), None))
        self.give_focus_to(picker_window, picker, "the window %r" % PICKER_TITLE)
        query = self.wait("the query line «Запрос»", lambda: a11y.find(picker, "text", "Запрос"))
        a11y.check_labelled(query, "the query line")
        self.focused(query, "the query line")
        results = a11y.Grid(self.wait("the results «Найденные коды»",
                                      lambda: a11y.find(picker, "table", "Найденные коды")))
        picked = a11y.Grid(self.wait("the list «Выбранные коды»",
                                     lambda: a11y.find(picker, "table", "Выбранные коды")))
        a11y.check_labelled(results.accessible, "the results")
        a11y.check_labelled(picked.accessible, "the picked list")
        self.type_into(query, PICKER_QUERY[0])
        self.wait_equal("the results for %r" % PICKER_QUERY[0], results.codes, [PICKER_QUERY[1]])
        self.keyboard.key("Down")
        self.focused(results.accessible, "the results")
        self.keyboard.key("Return")
        self.wait_equal("the picked list", picked.codes, [PICKER_QUERY[1]])

        step("Esc closes «Подбор кодов»; the menu item, through its accessible action, opens it again")
        self.keyboard.key("Escape")
        self.wait("the window %r to close" % PICKER_TITLE, lambda: showing_picker() is None)
        item = next(item for item in a11y.children(menu_bar) if item.name == PICKER_TITLE)
        item.queryAction().doAction(0)
        picker = self.wait("the window %r again" % PICKER_TITLE, showing_picker)
        picked = a11y.Grid(self.wait("the list «Выбранные коды»",
                                     lambda: a11y.find(picker, "table", "Выбранные коды")))
        self.wait_equal("the picked list, kept while the program runs", picked.codes, [PICKER_QUERY[1]])
        picker_window = self.wait("the window %r on the X server again" % PICKER_TITLE,
                                  lambda: next((w for w, title in self.keyboard.windows(program.process.pid)
                                                if title == PICKER_TITLE), None))
        self.screenshot("e2e-code-picker.png", picker_window)
        self.give_focus_to(picker_window, picker, "the window %r" % PICKER_TITLE)
        self.keyboard.key("Escape")
        self.wait("the window %r to close" % PICKER_TITLE, lambda: showing_picker() is None)

    # ---- commands while the engine works -----------------------------------------------------

    def start_long_search(self, program, app, frame, window, texts, at_once=None):
        """Types a new text into the search line, presses Enter, calls at_once a moment later,
        before the long-work window can show, and waits for that window."""
        search_line = self.wait("the search line", lambda: self.a11y.find(frame, "text", SEARCH_LINE))
        self.give_focus_to(window, frame, "the main window")
        self.focused(search_line, "the search line")
        self.type_into(search_line, next(texts))
        self.keyboard.key("Return")
        if at_once:
            time.sleep(0.1)
            at_once()
        return self.wait("the long-work window %r" % LONG_WORK_NAME,
                         lambda: self.a11y.showing_window(app, "dialog", LONG_WORK_NAME), 60)

    def run_during_long_search(self, executable, scratch):
        import pyatspi
        a11y = self.a11y
        folder = os.path.join(scratch, "long-search")
        temporary = os.path.join(scratch, "long-search-tmp")
        os.makedirs(temporary)
        step("a WAL database of %d rows, read from a private copy in TMPDIR" % LONG_ROWS)
        make_long_classifier(os.path.join(folder, "BASE", "tarlis.db"), LONG_ROWS)
        before = folder_state(folder)
        texts = iter(LONG_SEARCHES)

        program = Program(self.desktop, executable, self.out, "long-search")
        program.start(folder, environment={"TMPDIR": temporary})
        app, frame, window, grid = self.main_window(program)
        expect([name for name in os.listdir(temporary) if name.startswith("tarlis-copy-")],
               "no private copy in TMPDIR: %s" % os.listdir(temporary))
        menu_bar = self.wait("the menu bar", lambda: a11y.find(frame, "menu bar"))
        items = {item.name: item for item in a11y.children(menu_bar)}
        for round_number in range(1, ROUNDS + 1):
            for name in ("Выход", ABOUT_TITLE):
                step("«%s» through its accessible action while a search works, round %d of %d: nothing happens"
                     % (name, round_number, ROUNDS))
                action = items[name].queryAction()
                # First in the search's first moments, before there is a long-work window.
                progress = self.start_long_search(program, app, frame, window, texts, lambda: action.doAction(0))
                # Again at once, while the engine is still at work. Only once: an action fired
                # later could arrive just after the search has ended, and then rightly run.
                try:
                    working = a11y.has_state(progress, pyatspi.STATE_SHOWING)
                except Exception:  # the window is gone already
                    working = False
                if working:
                    action.doAction(0)
                self.wait("the search to end", lambda: a11y.showing_window(app, "dialog", LONG_WORK_NAME) is None, 60)
                expect(program.process.poll() is None, "the program ended (status %s) after «%s» during a search"
                       % (program.process.returncode, name))
                expect(a11y.showing_window(app, "dialog", ABOUT_TITLE) is None,
                       "the About window opened after the search")
                expect(a11y.showing_window(app, "alert") is None, "a message came up after the search")
                self.wait_equal("the grid to stand on the first match", lambda: (grid.current() or (None, None))[1],
                                "0000001")

        step("the window manager's close during a search: the search stops, the program ends with status 0")
        self.start_long_search(program, app, frame, window, texts)
        xshot.ask_to_close(self.desktop.display, window)
        status = program.wait_exit(60)
        expect(status == 0, "the program ended with status %d, not 0" % status)

        step("SIGTERM during a search: the search stops, the program ends with status 0")
        program.start(folder, environment={"TMPDIR": temporary})
        app, frame, window, grid = self.main_window(program)
        self.start_long_search(program, app, frame, window, texts)
        program.process.send_signal(signal.SIGTERM)
        status = program.wait_exit(60)
        expect(status == 0, "the program ended with status %d, not 0" % status)

        step("no private copy stays in TMPDIR, and the database's folder is as it was")
        expect(os.listdir(temporary) == [], "TMPDIR still holds %s" % os.listdir(temporary))
        after = folder_state(folder)
        expect(after == before, "the folder changed:\n  before %s\n  after  %s" % (before, after))

    # ---- the run without a database ---------------------------------------------------------

    def run_without_database(self, executable, scratch):
        import pyatspi
        a11y = self.a11y
        folder = os.path.join(scratch, "without-database")
        os.makedirs(folder)
        before = folder_state(folder)

        program = Program(self.desktop, executable, self.out, "no-database")
        log("started with Qt's options %s on its command line, which it must ignore" % " ".join(QT_OPTIONS))
        program.start(folder, QT_OPTIONS)
        step("no BASE folder: an error message names the database")
        app = self.wait("the program to appear in the accessibility tree",
                        lambda: a11y.application(program.process.pid))
        box = self.wait("the error message", lambda: a11y.showing_window(app, "alert"))
        texts = self.wait("the error message's text", lambda: [label.name for label in a11y.find_all(box, "label")])
        log("message %r: %s" % (box.name, texts))
        expect(any(text.startswith(OPEN_FAILED_TEXT) for text in texts),
               "the error message reads %s, expected a text starting %r" % (texts, OPEN_FAILED_TEXT))
        self.wait("the error message to be active", lambda: a11y.has_state(box, pyatspi.STATE_ACTIVE))
        self.keyboard.key("Return")
        self.wait("the error message to close", lambda: a11y.showing_window(app, "alert") is None)

        step("the main window stays, with an empty grid")
        app, frame, window, grid = self.main_window(program)
        expect(program.process.poll() is None, "the program ended after the error message")
        expect(grid.row_count() == 0, "the grid shows %s without a database" % grid.codes())

        step("the command line is ignored: the menu reads left to right")
        menu_bar = self.wait("the menu bar", lambda: a11y.find(frame, "menu bar"))
        items = [(item.name, item.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).x)
                 for item in a11y.find_all(menu_bar, "menu item")]
        log("menu items and their left edges: %s" % items)
        expect(len(items) >= 2 and [x for _, x in items] == sorted(x for _, x in items),
               "the menu is not laid out left to right: %s" % items)
        expect(items[0][0] == "Выход", "the menu starts with %r, not «Выход»" % (items[0][0],))

        self.exit_by_menu(program, frame, window)

        step("nothing was created in the folder")
        after = folder_state(folder)
        expect(after == before, "the folder now holds %s" % sorted(after))

    # ---- screens the window does not fit on -------------------------------------------------

    def run_on_small_screens(self, executable, scratch):
        folder = os.path.join(scratch, "small-screens")
        os.makedirs(folder)
        make_classifier(os.path.join(folder, "BASE", "tarlis.db"))
        step("small screens: an X server with %s" % ", ".join(screen for screen, _, _ in SMALL_SCREENS))
        server = self.desktop.start_xvfb("Xvfb of small screens", [screen for screen, _, _ in SMALL_SCREENS])
        for number, (screen, scaling, fits_across) in enumerate(SMALL_SCREENS):
            display = "%s.%d" % (server, number)
            label = "screen-%s" % screen.rsplit("x", 1)[0]
            step("the main window on a %s screen with %s" % (screen, scaling))
            keyboard = Keyboard(self.desktop, display)
            program = Program(self.desktop, executable, self.out, label)
            program.start(folder, environment=dict(scaling, DISPLAY=display))
            window = self.wait("the main window on %s" % display,
                               lambda: next((w for w, title in keyboard.windows(program.process.pid)
                                             if title == MAIN_TITLE), None))
            (left, top, width, height), (screen_width, screen_height) = self.wait(
                "the main window's place", lambda: keyboard.geometry(window))
            log("main window at %d,%d, %d × %d, on a %d × %d screen" % (
                left, top, width, height, screen_width, screen_height))
            expect(height > screen_height and (width > screen_width) != fits_across,
                   "the window is %d × %d: the scaling was to make it larger than the %d × %d screen%s" % (
                       width, height, screen_width, screen_height, "" if fits_across else " both ways"))
            expect(top == 0, "the window's top edge is at %d, not at the screen's top" % top)
            centred = (screen_width - width) // 2
            expected_left = centred if fits_across else 0
            expect(abs(left - expected_left) <= 2, "the window's left edge is at %d, expected %d (%s)" % (
                left, expected_left, "centred" if fits_across else "the screen's left edge"))
            self.screenshot("e2e-%s.png" % label, window, display)

            step("«Выход» from the keyboard (Alt+В) ends the program")
            keyboard.focus(window)
            keyboard.key("alt+Cyrillic_ve")
            status = program.wait_exit()
            expect(status == 0, "the program ended with status %d, not 0" % status)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True, help="the built tarlis executable")
    parser.add_argument("--out", required=True, help="where the log files and pictures go")
    arguments = parser.parse_args()
    executable = os.path.abspath(arguments.program)
    out = os.path.abspath(arguments.out)
    os.makedirs(out, exist_ok=True)
    for stale in ("e2e-failure.png", "e2e-main-window.png", *["e2e-screen-%s.png" % screen.rsplit("x", 1)[0]
                                                              for screen, _, _ in SMALL_SCREENS]):
        if os.path.exists(os.path.join(out, stale)):
            os.remove(os.path.join(out, stale))
    missing = xdesktop.missing_tools()
    if not os.access(executable, os.X_OK):
        missing.insert(0, "the program %s" % executable)

    def checks(run):
        scenario = run.start_scenario(out)
        scenario.run_on_database(executable, run.scratch)
        scenario.run_during_long_search(executable, run.scratch)
        scenario.run_without_database(executable, run.scratch)
        scenario.run_on_small_screens(executable, run.scratch)

    def program_logs():
        return [os.path.join(out, name) for name in sorted(os.listdir(out))
                if name.startswith("e2e-tarlis-") and name.endswith(".log")]

    return GuardedRun("tarlis-e2e-", missing).run(checks, program_logs)


class GuardedRun:
    """One run of checks on a private desktop: stopped by a signal or when its time is out, a
    picture and the program's output kept when a check fails, and everything it started stopped
    and removed at the end, whatever happened."""

    def __init__(self, scratch_prefix, missing_tools, time_limit=WHOLE_RUN_LIMIT):
        self.scratch_prefix = scratch_prefix
        self.missing_tools = missing_tools
        self.time_limit = time_limit
        self.scratch = None
        self.desktop = None
        self.scenario = None

    def start_scenario(self, out):
        """The private X server, message bus and accessibility bus, and a scenario on them."""
        step("a private X server, message bus and accessibility bus")
        self.desktop.start_x_server()
        self.desktop.start_message_bus()
        self.desktop.start_accessibility_bus()
        os.environ.update({key: value for key, value in self.desktop.base_environment().items()
                           if key in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR")})
        import a11y  # only now: it connects to the accessibility bus on import
        self.scenario = Scenario(self.desktop, Keyboard(self.desktop), a11y, out)
        return self.scenario

    def run(self, checks, program_logs):
        """Runs checks(self); returns the exit status: 0 when every check passed."""
        started = time.monotonic()
        if self.missing_tools:
            print("FAILED: cannot run, missing: " + "; ".join(self.missing_tools), flush=True)
            return 1

        def stop_on_signal(signum, _frame):
            raise Stopped("stopped by signal %d" % signum)

        def stop_on_time(_signum, _frame):
            raise Stopped("the whole run took longer than %d s" % self.time_limit)

        for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(signum, stop_on_signal)
        signal.signal(signal.SIGALRM, stop_on_time)
        signal.alarm(self.time_limit)

        self.scratch = tempfile.mkdtemp(prefix=self.scratch_prefix)
        self.desktop = xdesktop.Desktop(self.scratch)
        result = 1
        try:
            checks(self)
            result = 0
        except Exception as failure:  # a check that failed, or the run itself breaking down
            if isinstance(failure, (Failure, Stopped)):
                log("FAILED: %s" % failure)
            else:
                log("FAILED: %s" % "".join(traceback.format_exception(failure)).strip())
            if self.scenario is not None:
                try:
                    self.scenario.screenshot("e2e-failure.png")
                except Failure as error:
                    log(str(error))
            for path in program_logs():
                if os.path.exists(path):
                    with open(path, errors="replace") as file:
                        log("output of the program (%s):\n%s"
                            % (os.path.basename(path), file.read().strip() or "(none)"))
        finally:
            signal.alarm(0)
            for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
                signal.signal(signum, signal.SIG_IGN)  # the cleaning up is not to be cut short
            self.desktop.close()
            shutil.rmtree(self.scratch, ignore_errors=True)
        log("%s in %.1f s" % ("PASSED" if result == 0 else "FAILED", time.monotonic() - started))
        return result

if __name__ == "__main__":
    sys.exit(main())
