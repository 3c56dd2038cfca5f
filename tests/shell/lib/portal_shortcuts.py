#!/usr/bin/python3
"""A stand-in desktop portal that offers GlobalShortcuts, on the session bus, for tests.

    portal_shortcuts.py [--refuse ID]...

Answers CreateSession and BindShortcuts through Request objects, as the portal does, binding
every shortcut asked for except the --refuse ones. Press(id) on /org/freedesktop/portal/desktop
(interface org.qimu.test.Portal) sends Activated then Deactivated for the session that bound it.
Prints "ready" once it owns its name, and one line per call it answers.
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"


class Request(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, code, results):
        pass


class Session(dbus.service.Object):
    @dbus.service.method("org.freedesktop.portal.Session")
    def Close(self):
        print("closed " + self.__dbus_object_path__, flush=True)
        self.remove_from_connection()


class Portal(dbus.service.Object):
    def __init__(self, bus, refused):
        super().__init__(bus, PATH)
        self.bus = bus
        self.refused = refused
        self.bound = {}  # shortcut id -> session path

    def answer(self, sender, token, results):
        """Answers on the request path the caller expects, once the call has returned."""
        path = "%s/request/%s/%s" % (PATH, sender[1:].replace(".", "_"), token)
        request = Request(self.bus, path)
        GLib.idle_add(lambda: request.Response(dbus.UInt32(0), results) and False)
        return dbus.ObjectPath(path)

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        if interface == SHORTCUTS and prop == "version":
            return dbus.UInt32(1)
        raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.InvalidArgs")

    @dbus.service.method(SHORTCUTS, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        session = "%s/session/%s/%s" % (PATH, sender[1:].replace(".", "_"), options["session_handle_token"])
        Session(self.bus, session)
        print("session " + session, flush=True)
        return self.answer(sender, options["handle_token"], {"session_handle": dbus.String(session)})

    @dbus.service.method(SHORTCUTS, in_signature="oa(sa{sv})sa{sv}", out_signature="o", sender_keyword="sender")
    def BindShortcuts(self, session, shortcuts, parent, options, sender=None):
        granted = [(sid, props) for sid, props in shortcuts if str(sid) not in self.refused]
        for sid, _ in granted:
            self.bound[str(sid)] = session
        print("bind " + " ".join("%s=%s" % (sid, props.get("preferred_trigger", "")) for sid, props in shortcuts), flush=True)
        results = {"shortcuts": dbus.Array(
            [dbus.Struct((sid, dbus.Dictionary({"trigger_description": dbus.String(sid)}, signature="sv")))
             for sid, _ in granted], signature="(sa{sv})")}
        return self.answer(sender, options["handle_token"], results)

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Activated(self, session, shortcut, timestamp, options):
        pass

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Deactivated(self, session, shortcut, timestamp, options):
        pass

    @dbus.service.method("org.qimu.test.Portal", in_signature="s")
    def Press(self, shortcut):
        session = self.bound[shortcut]
        self.Activated(session, shortcut, dbus.UInt64(0), dbus.Dictionary({}, signature="sv"))
        self.Deactivated(session, shortcut, dbus.UInt64(1), dbus.Dictionary({}, signature="sv"))


def main():
    refused = [sys.argv[i + 1] for i, arg in enumerate(sys.argv[:-1]) if arg == "--refuse"]
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = Portal(bus, refused)
    name = dbus.service.BusName(NAME, bus)  # owned while referenced
    print("ready", flush=True)
    GLib.MainLoop().run()
    del portal, name


if __name__ == "__main__":
    main()
