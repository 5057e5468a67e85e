#!/usr/bin/env python3
# The login manager of the Wayland capture checks, on the bus it is given as
# the system bus: one session, "e2e", whose LockedHint the test sets with
# SetLockedHint, announced as logind announces it.
import sys

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name='org.freedesktop.login1.Manager'>
    <method name='GetSession'><arg type='s' direction='in'/><arg type='o' direction='out'/></method>
    <method name='GetSessionByPID'><arg type='u' direction='in'/><arg type='o' direction='out'/></method>
    <signal name='PrepareForSleep'><arg type='b'/></signal>
  </interface>
  <interface name='org.freedesktop.login1.Session'>
    <method name='SetLockedHint'><arg type='b' direction='in'/></method>
    <property name='LockedHint' type='b' access='read'/>
  </interface>
</node>"""
SESSION = '/org/freedesktop/login1/session/e2e'
locked = False
node = Gio.DBusNodeInfo.new_for_xml(XML)
connection = Gio.DBusConnection.new_for_address_sync(
    sys.argv[1],
    Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)


def call(conn, sender, path, interface, method, params, invocation):
    global locked
    if method in ('GetSession', 'GetSessionByPID'):
        invocation.return_value(GLib.Variant('(o)', (SESSION,)))
    elif method == 'SetLockedHint':
        locked = params.unpack()[0]
        invocation.return_value(None)
        conn.emit_signal(None, SESSION, 'org.freedesktop.DBus.Properties', 'PropertiesChanged',
                         GLib.Variant('(sa{sv}as)', ('org.freedesktop.login1.Session',
                                                     {'LockedHint': GLib.Variant('b', locked)}, [])))


def get(conn, sender, path, interface, name):
    return GLib.Variant('b', locked)


connection.register_object('/org/freedesktop/login1', node.interfaces[0], call, None, None)
connection.register_object(SESSION, node.interfaces[1], call, get, None)
connection.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'RequestName',
                     GLib.Variant('(su)', ('org.freedesktop.login1', 4)), None, Gio.DBusCallFlags.NONE, -1, None)
print('ready', flush=True)
GLib.MainLoop().run()
