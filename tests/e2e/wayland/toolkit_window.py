#!/usr/bin/env python3
# A window of another toolkit for the Wayland capture checks: a text field and
# a password field, with the GTK version given.
#   toolkit_window.py <3|4> <title> <program name>
import sys

import gi

version, title, program = sys.argv[1], sys.argv[2], sys.argv[3]
gi.require_version('Gtk', '3.0' if version == '3' else '4.0')
from gi.repository import GLib, Gtk  # noqa: E402

GLib.set_prgname(program)
plain = Gtk.Entry()
secret = Gtk.Entry()
secret.set_visibility(False)
if version == '3':
    secret.set_input_purpose(Gtk.InputPurpose.PASSWORD)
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
