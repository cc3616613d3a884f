#!/usr/bin/python3
"""Asks the window manager to add or remove _NET_WM_STATE atoms of a window,
as a desktop's maximise button does (python3-xlib).

    wm_state.py add|remove WINDOW-ID ATOM [ATOM2]
"""
import sys

from Xlib import X, display
from Xlib.protocol import event


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    action = {"remove": 0, "add": 1}[sys.argv[1]]
    d = display.Display()
    window = d.create_resource_object("window", int(sys.argv[2], 0))
    atoms = [d.intern_atom(name) for name in sys.argv[3:5]] + [0]
    ev = event.ClientMessage(window=window, client_type=d.intern_atom("_NET_WM_STATE"),
                             data=(32, [action, atoms[0], atoms[1], 1, 0]))
    d.screen().root.send_event(ev, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
    d.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
