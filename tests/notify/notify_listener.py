#!/usr/bin/python3
# A notification server of our own on a private session bus: owns
# org.freedesktop.Notifications and appends each Notify call to a file as
# one JSON line (the image's bytes in base64).
import base64
import json
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

IFACE = "org.freedesktop.Notifications"


class Server(dbus.service.Object):
    def __init__(self, bus, out):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.out = out
        self.count = 0

    @dbus.service.method(IFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        self.count += 1
        rec = {"app": str(app), "replaces": int(replaces), "icon": str(icon),
               "summary": str(summary), "body": str(body),
               "actions": [str(a) for a in actions], "timeout": int(timeout), "hints": {}}
        for key, value in hints.items():
            if key == "image-data":
                w, h, stride, alpha, bits, channels, data = value
                rec["hints"][key] = {"width": int(w), "height": int(h), "stride": int(stride),
                                     "alpha": bool(alpha), "bits": int(bits),
                                     "channels": int(channels),
                                     "data": base64.b64encode(bytes(data)).decode()}
            elif isinstance(value, (dbus.Byte, dbus.Int32, dbus.UInt32, dbus.Int64)):
                rec["hints"][str(key)] = int(value)
            else:
                rec["hints"][str(key)] = str(value)
        with open(self.out, "a") as f:
            f.write(json.dumps(rec, ensure_ascii=False) + "\n")
        return dbus.UInt32(self.count)

    @dbus.service.method(IFACE, out_signature="as")
    def GetCapabilities(self):
        return ["body", "body-images"]

    @dbus.service.method(IFACE, out_signature="ssss")
    def GetServerInformation(self):
        return ["quorvel-test", "quorvel", "1", "1.2"]


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(IFACE, bus, do_not_queue=True)
    server = Server(bus, sys.argv[1])
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name, server


main()
