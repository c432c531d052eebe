"""Reading the program through the accessibility tree, as a screen reader does.

Import only once the accessibility bus is up: the library connects to it on first use and
aborts the process when it finds none.
"""

import time

import pyatspi
from gi.repository import Atspi, GLib

from xdesktop import Failure, Stopped, log

# Nothing is kept on this side: every read asks the program, so nothing read is stale.
pyatspi.Registry.getDesktop(0).set_cache_mask(Atspi.Cache.NONE)

_context = GLib.MainContext.default()


def pump(seconds=0.0):
    """Delivers the accessibility events that have come in, for at least the given time."""
    deadline = time.monotonic() + seconds
    while True:
        while _context.pending():
            _context.iteration(False)
        if time.monotonic() >= deadline:
            return
        time.sleep(0.02)


def wait_for(what, probe, timeout=20.0):
    """Asks probe() until it returns something true and returns that; fails after timeout
    seconds. An object that disappears while being read counts as 'not yet'."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = probe()
            if value:
                return value
        except Stopped:
            raise
        except Exception as error:  # the tree changes under the reader: try again
            last_error = error
        if time.monotonic() >= deadline:
            detail = " (last error: %s)" % last_error if last_error else ""
            raise Failure("timed out after %.0f s waiting for %s%s" % (timeout, what, detail))
        pump(0.05)


def has_state(accessible, state):
    return accessible.getState().contains(state)


def role(accessible):
    return accessible.getRoleName()


def children(accessible):
    result = []
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is not None:
            result.append(child)
    return result


def walk(accessible, depth=0, limit=12):
    yield accessible
    if depth < limit and role(accessible) != "table":  # a table's cells are read through its table interface
        for child in children(accessible):
            yield from walk(child, depth + 1, limit)


def find(root, role_name=None, name=None, predicate=None):
    for accessible in walk(root):
        if role_name is not None and role(accessible) != role_name:
            continue
        if name is not None and accessible.name != name:
            continue
        if predicate is not None and not predicate(accessible):
            continue
        return accessible
    return None


def find_all(root, role_name):
    return [accessible for accessible in walk(root) if role(accessible) == role_name]


def text_of(accessible):
    text = accessible.queryText()
    return text.getText(0, text.characterCount)


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        try:
            if app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def showing_window(app, role_name, name=None, name_prefix=None):
    """A top-level window of the program that is on the screen."""
    for window in children(app):
        if role(window) != role_name or not has_state(window, pyatspi.STATE_SHOWING):
            continue
        if name is not None and window.name != name:
            continue
        if name_prefix is not None and not window.name.startswith(name_prefix):
            continue
        return window
    return None


def showing_windows(app):
    return [(role(window), window.name) for window in children(app) if has_state(window, pyatspi.STATE_SHOWING)]


class Grid:
    """The classifier grid, read through its table interface."""

    def __init__(self, accessible):
        self.accessible = accessible
        self.table = accessible.queryTable()
        headers = [self._column_title(column) for column in range(self.table.nColumns)]
        if "Код" not in headers or "Наименование" not in headers:
            raise Failure("the grid's column titles are %r, not Код and Наименование" % headers)
        self.code_column = headers.index("Код")
        self.name_column = headers.index("Наименование")

    def _column_title(self, column):
        header = self.table.getColumnHeader(column)
        if header is not None:
            return header.name
        # An empty table has no cells to hang its headers on; they are still among its children.
        titles = [child.name for child in children(self.accessible) if role(child) == "table column header"]
        return titles[column] if column < len(titles) else None

    def row_count(self):
        return self.table.nRows

    def codes(self):
        return [self.table.getAccessibleAt(row, self.code_column).name for row in range(self.table.nRows)]

    def current(self):
        """(row, code, name) of the one selected row; None while no single row is selected.
        The row's code cell must carry the selected state too."""
        rows = list(self.table.getSelectedRows())
        if len(rows) != 1:
            return None
        row = rows[0]
        code_cell = self.table.getAccessibleAt(row, self.code_column)
        if not has_state(code_cell, pyatspi.STATE_SELECTED):
            return None
        return row, code_cell.name, self.table.getAccessibleAt(row, self.name_column).name


class FocusLog:
    """Remembers every object that gains the keyboard focus, as a screen reader hears of it."""

    def __init__(self):
        self.seen = []
        pyatspi.Registry.registerEventListener(self._on_event, "object:state-changed:focused")

    def _on_event(self, event):
        if event.detail1 != 1:
            return
        try:
            self.seen.append((role(event.source), event.source.name, event.source))
        except Exception:
            pass

    def clear(self):
        pump()
        self.seen.clear()

    def wait_for(self, role_name, name, timeout=20.0):
        def probe():
            for seen_role, seen_name, source in self.seen:
                if seen_role == role_name and seen_name == name:
                    return source
            return None
        return wait_for("the focus to reach %s %r (focus went to: %s)" % (
            role_name, name, [(r, n) for r, n, _ in self.seen] or "nothing"), probe, timeout)

    def close(self):
        try:
            pyatspi.Registry.deregisterEventListener(self._on_event, "object:state-changed:focused")
        except Exception:
            pass


def check_labelled(accessible, what, name_as_shown=None):
    """A control a person reaches must say in Russian what it is and what it does. A button
    that shows a word the same in every language (OK) is named by what it shows."""
    name, description = accessible.name, accessible.description
    if name_as_shown is not None:
        if name != name_as_shown:
            raise Failure("%s is named %r, not %r as it shows" % (what, name, name_as_shown))
    elif not _russian(name):
        raise Failure("%s has no Russian accessible name (name %r)" % (what, name))
    if not _russian(description):
        raise Failure("%s (%r) has no Russian accessible description (description %r)" % (what, name, description))
    return name


def _russian(text):
    return bool(text) and any("\u0400" <= character <= "\u04ff" for character in text)


def log_tree(root, limit=4):
    """Writes the program's windows and controls into the log (without the grid's cells)."""
    def visit(accessible, depth):
        try:
            line = "%s[%s] %r" % ("  " * depth, role(accessible), accessible.name)
            if accessible.description:
                line += " — %r" % accessible.description
            log(line)
            if depth < limit and role(accessible) != "table":
                for child in children(accessible):
                    visit(child, depth + 1)
        except Exception as error:
            log("%s(unreadable: %s)" % ("  " * depth, error))
    visit(root, 0)
