"""A private desktop for the program: an X server, a D-Bus message bus and the accessibility bus,
and the bookkeeping that stops every process started here, whatever happens."""

import ctypes
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import time

PR_SET_PDEATHSIG = 1
PR_SET_CHILD_SUBREAPER = 36

AT_SPI_LAUNCHER_PLACES = ("/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher")

# The keyboard of every X server started here: the Russian layout, and the US one beside it, as
# on a Russian keyboard. Russian letters, digits and Alt+letter are then typed in the current
# layout; for a Latin letter (Ctrl+A) xdotool switches to the second one for that press and
# back, and Qt takes Ctrl+A from the Russian layout too, as for a person typing in Russian.
# A letter on no key at all xdotool would bind to a spare key for the one press, and a program
# that reads the changed map only after the binding has moved on to the next letter would get
# the wrong one.
KEYBOARD_LAYOUTS = "ru,us"
# Each Russian letter in lower case, and the name of its X keysym after "Cyrillic_"; the upper
# case letter's is the same name in capitals.
_RUSSIAN_KEYSYM_NAMES = dict(zip(
    "абвгдеёжзийклмнопрстуфхцчшщъыьэюя",
    ("a be ve ghe de ie io zhe ze i shorti ka el em en o pe er es te u ef ha tse che sha shcha "
     "hardsign yeru softsign e yu ya").split()))
RUSSIAN_LETTERS = "".join(letter + letter.upper() for letter in _RUSSIAN_KEYSYM_NAMES)


def russian_keysym(letter):
    """The X keysym of a Russian letter, either case; None for any other character."""
    name = _RUSSIAN_KEYSYM_NAMES.get(letter.lower())
    if name is None:
        return None
    return "Cyrillic_" + (name if letter.islower() else name.upper())


RUSSIAN_KEYSYMS = frozenset(russian_keysym(letter) for letter in RUSSIAN_LETTERS)

_START = time.monotonic()
_libc = ctypes.CDLL(None, use_errno=True)


def log(message):
    print("[%6.2f s] %s" % (time.monotonic() - _START, message), flush=True)


class Failure(Exception):
    """A check of the program failed, or the desktop could not be set up."""


class Stopped(Exception):
    """The run was stopped from outside (a signal, or its time ran out); never waited out."""


def _own_process_group_and_death_signal():
    # A group of its own, so that it and whatever it starts can be stopped together; killed
    # by the kernel if this script dies before it could clean up.
    os.setsid()
    _libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def at_spi_launcher():
    for place in AT_SPI_LAUNCHER_PLACES:
        if os.access(place, os.X_OK):
            return place
    return None


def _has_module(name):
    # Looked for, not imported: the accessibility module must not start before its bus does.
    return any(os.path.exists(os.path.join(folder or ".", name, "__init__.py")) for folder in sys.path)


def missing_tools():
    """What this run needs and does not find, each with the Debian package that brings it."""
    missing = []
    for tool, package in (("Xvfb", "xvfb"), ("xdotool", "xdotool"), ("dbus-daemon", "dbus-daemon"),
                          ("setxkbmap", "x11-xkb-utils"), ("xkbcomp", "x11-xkb-utils")):
        if not shutil.which(tool):
            missing.append("%s (package %s)" % (tool, package))
    if not os.path.exists("/usr/share/X11/xkb/symbols/ru"):
        missing.append("the Russian keyboard layout /usr/share/X11/xkb/symbols/ru (package xkb-data)")
    if not at_spi_launcher():
        missing.append("at-spi-bus-launcher (package at-spi2-core)")
    for module, package in (("gi", "python3-gi"), ("pyatspi", "python3-pyatspi")):
        if not _has_module(module):
            missing.append("python module %s for %s (package %s)" % (module, sys.executable, package))
    if _has_module("gi"):
        import gi
        try:
            gi.require_version("Atspi", "2.0")
        except ValueError:
            missing.append("the Atspi 2.0 introspection data (package gir1.2-atspi-2.0)")
    import xshot
    if not xshot.library_path():
        missing.append("libX11 (package libx11-6)")
    return missing


class Desktop:
    """Xvfb on a display it picks itself, a message bus, the accessibility bus. Every process
    started through it is stopped by close(), together with anything those processes started."""

    def __init__(self, scratch):
        self.scratch = scratch
        self.runtime_dir = os.path.join(scratch, "runtime")
        self.home = os.path.join(scratch, "home")
        os.makedirs(self.runtime_dir, mode=0o700)
        os.makedirs(self.home, mode=0o700)
        self.processes = []  # (name, Popen) in start order
        self.display = None
        self.bus_address = None
        # Whatever a started process forks off and leaves behind becomes this script's child,
        # so that close() can find and stop it.
        _libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)

    # ---- processes ------------------------------------------------------------------------

    def base_environment(self):
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("DBUS_", "XDG_", "WAYLAND_", "QT_", "AT_SPI", "GTK_", "DESKTOP_"))
               and key not in ("DISPLAY", "XAUTHORITY", "SESSION_MANAGER")}
        env.update({
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime_dir,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        })
        if self.display:
            env["DISPLAY"] = self.display
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        return env

    def start(self, name, argv, env=None, cwd=None, stdout=None, stderr=None, pass_fds=()):
        log("starting %s: %s" % (name, " ".join(argv)))
        process = subprocess.Popen(argv, env=env or self.base_environment(), cwd=cwd, stdin=subprocess.DEVNULL,
                                   stdout=stdout if stdout is not None else subprocess.DEVNULL,
                                   stderr=stderr if stderr is not None else subprocess.DEVNULL,
                                   pass_fds=pass_fds, preexec_fn=_own_process_group_and_death_signal)
        self.processes.append((name, process))
        return process

    def stop(self, name, process, grace=3.0):
        """Stops a process and everything in its group; returns its exit status."""
        if process.poll() is None:
            self._signal_group(process.pid, signal.SIGTERM)
            try:
                process.wait(timeout=grace)
            except subprocess.TimeoutExpired:
                log("%s did not stop on SIGTERM, killing it" % name)
        self._signal_group(process.pid, signal.SIGKILL)
        try:
            process.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            log("%s (pid %d) could not be stopped" % (name, process.pid))
        return process.returncode

    @staticmethod
    def _signal_group(pgid, signum):
        try:
            os.killpg(pgid, signum)
        except (ProcessLookupError, PermissionError):
            pass

    def _left_behind(self):
        """Processes that are this script's children but not started through start(): what the
        started ones forked and left."""
        own = {process.pid for _, process in self.processes}
        me = str(os.getpid())
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) in own:
                continue
            try:
                with open("/proc/%s/stat" % entry) as stat:
                    command, rest = stat.read().split(" (", 1)[1].rsplit(")", 1)
                    fields = rest.split()
            except (OSError, IndexError, ValueError):
                continue
            if fields[1] == me:
                found.append((int(entry), fields[0], command))
        return found

    def close(self):
        for name, process in reversed(self.processes):
            status = self.stop(name, process)
            log("stopped %s (pid %d, status %s)" % (name, process.pid, status))
        for _ in range(3):
            strays = self._left_behind()
            if not strays:
                break
            for pid, state, command in strays:
                if state == "Z":
                    log("collecting %s (pid %d), ended after its parent" % (command, pid))
                else:
                    log("stopping %s (pid %d), left running by the processes above" % (command, pid))
                    try:
                        os.kill(pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
            deadline = time.monotonic() + 3
            for pid, _, _ in strays:
                while time.monotonic() < deadline:
                    try:
                        done, _ = os.waitpid(pid, os.WNOHANG)
                    except ChildProcessError:
                        break
                    if done:
                        break
                    time.sleep(0.05)
        self.processes.clear()

    # ---- the desktop ----------------------------------------------------------------------

    def start_x_server(self, timeout=20):
        self.display = self.start_xvfb("Xvfb", ["1280x1024x24"], timeout)
        log("X server ready on display %s" % self.display)

    def start_xvfb(self, name, screens, timeout=20):
        """Another X server with the given screens (WIDTHxHEIGHTxDEPTH each); returns its display
        name, ":N", whose screen i is ":N.i"."""
        read_end, write_end = os.pipe()
        log_name = name.lower().replace(" ", "-") + ".log"
        screen_options = [word for number, size in enumerate(screens) for word in ("-screen", str(number), size)]
        try:
            xvfb = self.start(name, ["Xvfb", "-displayfd", str(write_end), *screen_options,
                                     "-nolisten", "tcp", "-noreset"],
                              stderr=open(os.path.join(self.scratch, log_name), "wb"), pass_fds=(write_end,))
            os.close(write_end)
            write_end = None
            number = b""
            deadline = time.monotonic() + timeout
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or xvfb.poll() is not None:
                    raise Failure("%s did not start: %s" % (name, self._tail(log_name)))
                ready, _, _ = select.select([read_end], [], [], left)
                if ready:
                    piece = os.read(read_end, 32)
                    if not piece:
                        raise Failure("%s did not start: %s" % (name, self._tail(log_name)))
                    number += piece
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        display = ":" + number.decode().strip()
        self.set_keyboard_layouts(display)
        return display

    def set_keyboard_layouts(self, display, timeout=20):
        """Gives the X server's keyboard the layouts of KEYBOARD_LAYOUTS, before anything is typed
        there, and checks that every Russian letter, either case, is then on a key.
        The server keeps the map for good, as it is started not to reset."""
        self._run_x_tool(["setxkbmap", "-display", display, "-layout", KEYBOARD_LAYOUTS], timeout)
        on_keys = self.keysyms_on_keys(display, timeout)
        missing = [letter for letter in RUSSIAN_LETTERS if russian_keysym(letter) not in on_keys]
        if missing:
            raise Failure("the keyboard of %s has no key for %s after setxkbmap -layout %s"
                          % (display, "".join(missing), KEYBOARD_LAYOUTS))
        log("keyboard of %s: layouts %s, the %d Russian letters on keys"
            % (display, KEYBOARD_LAYOUTS, len(RUSSIAN_LETTERS)))

    def keysyms_on_keys(self, display, timeout=20):
        """The names of the keysyms on the keys of the X server's keyboard, from its map as
        xkbcomp writes it out."""
        keymap = self._run_x_tool(["xkbcomp", "-xkb", display, "-"], timeout)
        names = set()
        for symbols in re.findall(r"symbols\[Group\d+\]\s*=\s*\[([^\]]*)\]", keymap):
            names.update(name.strip() for name in symbols.split(","))
        return names

    def _run_x_tool(self, argv, timeout):
        try:
            result = subprocess.run(argv, env=self.base_environment(), stdin=subprocess.DEVNULL,
                                    capture_output=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("%s did not end within %d s" % (" ".join(argv), timeout))
        if result.returncode != 0:
            raise Failure("%s failed (status %d): %s" % (" ".join(argv), result.returncode,
                                                         result.stderr.decode(errors="replace").strip()))
        return result.stdout.decode(errors="replace")

    def start_message_bus(self, timeout=20):
        socket = os.path.join(self.runtime_dir, "bus")
        bus = self.start("dbus-daemon", ["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                         "--address=unix:path=" + socket],
                         stdout=subprocess.PIPE, stderr=open(os.path.join(self.scratch, "dbus.log"), "wb"))
        ready, _, _ = select.select([bus.stdout], [], [], timeout)
        line = bus.stdout.readline().decode().strip() if ready else ""
        if not line:
            raise Failure("dbus-daemon gave no address: %s" % self._tail("dbus.log"))
        self.bus_address = line
        log("message bus ready at %s" % line)

    def start_accessibility_bus(self, timeout=20):
        self.start("at-spi-bus-launcher", [at_spi_launcher(), "--launch-immediately"],
                   stderr=open(os.path.join(self.scratch, "at-spi.log"), "wb"))
        from gi.repository import Gio, GLib
        connection = Gio.DBusConnection.new_for_address_sync(
            self.bus_address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        deadline = time.monotonic() + timeout
        address = None
        while time.monotonic() < deadline:
            try:
                reply = connection.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                             GLib.VariantType("(s)"), Gio.DBusCallFlags.NO_AUTO_START, 2000, None)
                address = reply.unpack()[0]
                if address:
                    break
            except GLib.Error:
                pass
            time.sleep(0.1)
        connection.close_sync(None)
        if not address:
            raise Failure("the accessibility bus did not come up: %s" % self._tail("at-spi.log"))
        log("accessibility bus ready at %s" % address)

    def _tail(self, name):
        try:
            with open(os.path.join(self.scratch, name), "rb") as file:
                return file.read()[-2000:].decode(errors="replace").strip() or "(nothing logged)"
        except OSError:
            return "(no log)"
