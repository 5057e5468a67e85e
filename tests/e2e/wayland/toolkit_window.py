#!/usr/bin/env python3
# A window of another toolkit for the capture checks: a text field and a
# password field, with the GTK version given. The text field's text is
# printed at each change.
#   toolkit_window.py <3|4> <title> <program name>
#                     [<toolkit name> | --secret-after N | --reveal-after N | --advance-after N MS]
# With a toolkit name, a GTK 3 window tells the accessibility bus that name
# instead of its own (a program of another toolkit on the bus, such as
# Chromium's). With --secret-after (GTK 3) the text field hides what is typed,
# keeping the focus, once it holds N characters (as a login box does after the
# user name); Return there empties it and shows it again. With --reveal-after
# (GTK 3) the password field shows what it holds, keeping the focus, once it
# holds N characters, once each time it has the focus (as a "show password"
# button does); Return there empties it and hides it again. With
# --advance-after (GTK 3) a field that holds N characters is emptied and moves
# the focus to the other one by itself, and the program is then busy for MS
# milliseconds (as a login form that checks the user name is).
import ctypes
import time
import sys

import gi

version, title, program = sys.argv[1], sys.argv[2], sys.argv[3]
option = sys.argv[4] if len(sys.argv) > 5 else ''
secret_after = int(sys.argv[5]) if option == '--secret-after' else 0
reveal_after = int(sys.argv[5]) if option == '--reveal-after' else 0
advance_after = int(sys.argv[5]) if option == '--advance-after' else 0
busy_after_advance = int(sys.argv[6]) / 1000 if option == '--advance-after' else 0
gi.require_version('Gtk', '3.0' if version == '3' else '4.0')
from gi.repository import GLib, Gtk  # noqa: E402

GLib.set_prgname(program)


def report_toolkit(name):
    """Points ATK's toolkit name, which GTK 3 filled in when it started, at our own."""
    atk = ctypes.CDLL('libatk-1.0.so.0')
    gobject = ctypes.CDLL('libgobject-2.0.so.0')
    atk.atk_util_get_type.restype = ctypes.c_size_t
    gobject.g_type_class_ref.restype = ctypes.c_void_p
    gobject.g_type_class_ref.argtypes = [ctypes.c_size_t]
    util_class = gobject.g_type_class_ref(atk.atk_util_get_type())
    # AtkUtilClass: a GObjectClass (136 bytes), then five functions before
    # get_toolkit_name.
    slot = ctypes.c_void_p.from_address(util_class + 136 + 5 * ctypes.sizeof(ctypes.c_void_p))
    report_toolkit.text = ctypes.c_char_p(name.encode())
    report_toolkit.function = ctypes.CFUNCTYPE(ctypes.c_void_p)(
        lambda: ctypes.cast(report_toolkit.text, ctypes.c_void_p).value)
    slot.value = ctypes.cast(report_toolkit.function, ctypes.c_void_p).value


if len(sys.argv) > 4 and not sys.argv[4].startswith('--'):
    report_toolkit(sys.argv[4])
plain = Gtk.Entry()
# For the checks that time typing.
plain.connect('changed', lambda entry: print('text', entry.get_text(), flush=True))
secret = Gtk.Entry()
secret.set_visibility(False)
if version == '3':
    secret.set_input_purpose(Gtk.InputPurpose.PASSWORD)
    if secret_after > 0:
        def hide_when_long(entry):
            if len(entry.get_text()) >= secret_after and entry.get_visibility():
                entry.set_visibility(False)

        def show_again(entry):
            entry.set_text('')
            entry.set_visibility(True)
        plain.connect('changed', hide_when_long)
        plain.connect('activate', show_again)
    if advance_after > 0:
        def advance_when_long(entry, to):
            if len(entry.get_text()) >= advance_after:
                entry.set_text('')
                to.grab_focus()
                time.sleep(busy_after_advance)
        plain.connect('changed', advance_when_long, secret)
        secret.connect('changed', advance_when_long, plain)
    if reveal_after > 0:
        revealed = [False]

        def show_when_long(entry):
            if len(entry.get_text()) >= reveal_after and not revealed[0]:
                revealed[0] = True
                entry.set_visibility(True)

        def forget_reveal(*_):
            revealed[0] = False
            return False
        secret.connect('focus-out-event', forget_reveal)

        def hide_again(entry):
            entry.set_text('')
            entry.set_visibility(False)
        secret.connect('changed', show_when_long)
        secret.connect('activate', hide_again)
    window = Gtk.Window(title=title)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
    box.add(plain)
    box.add(secret)
    window.add(box)
    window.connect('destroy', Gtk.main_quit)
    window.show_all()
    plain.grab_focus()
    Gtk.main()
else:
    loop = GLib.MainLoop()
    window = Gtk.Window(title=title)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
    box.append(plain)
    box.append(secret)
    window.set_child(box)
    window.connect('close-request', lambda *_: loop.quit())
    window.present()
    plain.grab_focus()
    loop.run()
