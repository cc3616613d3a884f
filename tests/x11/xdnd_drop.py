#!/usr/bin/python3
"""A real XDND drag source (python3-xlib): drops DATA offered as TYPE on the
top-level window named TITLE, as a browser does when a link is dragged onto
it. Follows the protocol: XdndAware and XdndProxy of the target, Enter,
Position, waits for Status, Drop, answers the selection request, waits for
Finished. Prints "accepted" or "refused" and exits 0, or 2 on a failure of
the protocol (no answer in time).

    xdnd_drop.py TITLE TYPE DATA [TYPE2 ...]   (more types offered too)
"""
import sys
import time

from Xlib import X, Xatom, display
from Xlib.protocol import event


def find(d, window, title, depth=0):
    if depth > 0:
        try:
            name = window.get_full_property(d.intern_atom("_NET_WM_NAME"), 0)
            if name is not None and name.value.decode("utf-8", "replace") == title:
                return window
            if window.get_wm_name() == title:
                return window
        except Exception:
            pass
    if depth > 3:
        return None
    try:
        children = window.query_tree().children
    except Exception:
        return None
    for child in reversed(children):
        found = find(d, child, title, depth + 1)
        if found is not None:
            return found
    return None


def top_level(d, window):
    """The child of the root that holds `window` (the frame under a window manager)."""
    root = d.screen().root
    while True:
        parent = window.query_tree().parent
        if parent == root or parent is None or parent == 0:
            return window
        window = parent


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    title, kind, data = sys.argv[1], sys.argv[2], sys.argv[3]
    kinds = [kind] + sys.argv[4:]
    d = display.Display()
    root = d.screen().root
    a = lambda name: d.intern_atom(name)
    deadline = time.time() + 10
    target = None
    while target is None and time.time() < deadline:
        target = find(d, root, title)
        if target is None:
            time.sleep(0.1)
    if target is None:
        print("no window named", title)
        return 2
    aware = target.get_full_property(a("XdndAware"), Xatom.ATOM)
    if aware is None:
        print("the window is not XdndAware")
        return 2
    destination = target
    proxy = target.get_full_property(a("XdndProxy"), Xatom.WINDOW)
    if proxy is not None and proxy.value:
        destination = d.create_resource_object("window", proxy.value[0])

    source = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    source.set_selection_owner(a("XdndSelection"), X.CurrentTime)
    types = [a(k) for k in kinds]
    source.change_property(a("XdndTypeList"), Xatom.ATOM, 32, types)
    d.flush()

    def send(kind_atom, l):
        ev = event.ClientMessage(window=target, client_type=kind_atom, data=(32, l))
        destination.send_event(ev, event_mask=0)
        d.flush()

    geometry = target.get_geometry()
    origin = target.translate_coords(root, 0, 0)
    x = -origin.x + geometry.width // 2
    y = -origin.y + geometry.height // 2
    more = 1 if len(types) > 3 else 0
    first3 = (types + [0, 0, 0])[:3]
    send(a("XdndEnter"), [source.id, (5 << 24) | more] + first3)
    send(a("XdndPosition"), [source.id, 0, (x << 16) | y, X.CurrentTime, a("XdndActionCopy")])

    accepted = None
    finished = None
    while time.time() < deadline and finished is None:
        while d.pending_events():
            e = d.next_event()
            if e.type == X.ClientMessage and e.client_type == a("XdndStatus"):
                if accepted is None:
                    accepted = bool(e.data[1][1] & 1)
                    send(a("XdndDrop"), [source.id, 0, X.CurrentTime, 0, 0])
            elif e.type == X.ClientMessage and e.client_type == a("XdndFinished"):
                finished = bool(e.data[1][1] & 1)
            elif e.type == X.SelectionRequest:
                prop = e.property if e.property != X.NONE else e.target
                if e.target in types:
                    e.requestor.change_property(prop, e.target, 8, data.encode("utf-8")
                                                if e.target != a("text/x-moz-url")
                                                else data.encode("utf-16-le"))
                else:
                    prop = X.NONE
                reply = event.SelectionNotify(time=e.time, requestor=e.requestor,
                                              selection=e.selection, target=e.target,
                                              property=prop)
                e.requestor.send_event(reply)
                d.flush()
        time.sleep(0.02)
    if finished is None and accepted is False:
        finished = False
    if finished is None:
        print("no XdndFinished from the target (status:", accepted, ")")
        return 2
    print("accepted" if finished else "refused")
    return 0


if __name__ == "__main__":
    sys.exit(main())
