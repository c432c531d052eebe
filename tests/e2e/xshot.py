"""A picture of an X window as PNG, and a window manager's close request to a window, straight
from the X server with libX11.

Only the 24/32-bit true-colour layout that Xvfb uses is understood; anything else is reported
rather than drawn wrong.
"""

import ctypes
import ctypes.util
import struct
import zlib

Z_PIXMAP = 2
ALL_PLANES = ctypes.c_ulong(-1).value
LSB_FIRST = 0

_ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


class _XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, as laid out in <X11/Xlib.h>.
    _fields_ = [
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int),
        ("data", ctypes.c_void_p),
        ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
        ("red_mask", ctypes.c_ulong),
        ("green_mask", ctypes.c_ulong),
        ("blue_mask", ctypes.c_ulong),
    ]


def library_path():
    """The libX11 to load, or None when it is not installed."""
    name = ctypes.util.find_library("X11")
    if name:
        return name
    try:
        ctypes.CDLL("libX11.so.6")
        return "libX11.so.6"
    except OSError:
        return None


def png(width, height, rgb_rows):
    """Encodes rows of packed 8-bit RGB as a PNG file."""

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rgb_rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b"")


def _load():
    path = library_path()
    if not path:
        raise RuntimeError("libX11 is not installed")
    x11 = ctypes.CDLL(path)
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XSetErrorHandler.restype = ctypes.c_void_p
    x11.XSetErrorHandler.argtypes = [_ErrorHandler]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    uint_p, int_p, ulong_p = ctypes.POINTER(ctypes.c_uint), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)
    x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ulong_p, int_p, int_p, uint_p, uint_p, uint_p, uint_p]
    x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                          int_p, int_p, ulong_p]
    x11.XGetImage.restype = ctypes.POINTER(_XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XFree.argtypes = [ctypes.c_void_p]
    return x11


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


CLIENT_MESSAGE = 33


def ask_to_close(display_name, window):
    """Asks a window to close as a window manager's close box does: WM_DELETE_WINDOW."""
    x11 = _load()
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_XEvent)]
    display = x11.XOpenDisplay(display_name.encode())
    if not display:
        raise RuntimeError("cannot open the X display %s" % display_name)
    try:
        event = _XEvent()
        event.xclient.type = CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        if not x11.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
            raise RuntimeError("the close request could not be sent to window %#x" % window)
        x11.XSync(display, 0)
    finally:
        x11.XCloseDisplay(display)


def grab_png(display_name, window=0):
    """PNG bytes of what the screen shows inside the window (the whole screen for window 0)."""
    x11 = _load()
    errors = []
    # Xlib's default handler ends the process on an error, e.g. a window closed meanwhile.
    handler = _ErrorHandler(lambda _display, _event: errors.append(True) or 0)
    x11.XSetErrorHandler(handler)
    display = x11.XOpenDisplay(display_name.encode())
    if not display:
        raise RuntimeError("cannot open the X display %s" % display_name)
    try:
        root = x11.XDefaultRootWindow(display)

        def geometry(win):
            parent, gx, gy = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
            w, h, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
            ok = x11.XGetGeometry(display, win, ctypes.byref(parent), ctypes.byref(gx), ctypes.byref(gy),
                                  ctypes.byref(w), ctypes.byref(h), ctypes.byref(border), ctypes.byref(depth))
            x11.XSync(display, 0)
            if not ok or errors:
                raise RuntimeError("window %#x does not exist" % win)
            return w.value, h.value

        screen_w, screen_h = geometry(root)
        left, top, width, height = 0, 0, screen_w, screen_h
        if window:
            width, height = geometry(window)
            tx, ty, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
            x11.XTranslateCoordinates(display, window, root, 0, 0, ctypes.byref(tx), ctypes.byref(ty),
                                      ctypes.byref(child))
            left, top = max(tx.value, 0), max(ty.value, 0)
            width, height = min(width, screen_w - left), min(height, screen_h - top)
        if width <= 0 or height <= 0:
            raise RuntimeError("window %#x is off the screen" % window)
        image_p = x11.XGetImage(display, root, left, top, width, height, ALL_PLANES, Z_PIXMAP)
        x11.XSync(display, 0)
        if not image_p or errors:
            raise RuntimeError("the X server gave no picture")
        image = image_p.contents
        try:
            if (image.bits_per_pixel != 32 or image.byte_order != LSB_FIRST or image.red_mask != 0xFF0000
                    or image.green_mask != 0xFF00 or image.blue_mask != 0xFF):
                raise RuntimeError("unexpected pixel layout: %d bits per pixel, byte order %d"
                                   % (image.bits_per_pixel, image.byte_order))
            data = ctypes.string_at(image.data, image.bytes_per_line * image.height)
            rows = []
            for y in range(image.height):
                line = data[y * image.bytes_per_line: y * image.bytes_per_line + image.width * 4]
                rgb = bytearray(image.width * 3)
                rgb[0::3] = line[2::4]
                rgb[1::3] = line[1::4]
                rgb[2::3] = line[0::4]
                rows.append(rgb)
            return png(image.width, image.height, rows)
        finally:
            x11.XFree(image.data)
            x11.XFree(image_p)
    finally:
        x11.XCloseDisplay(display)
