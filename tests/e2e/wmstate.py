#!/usr/bin/python3
# (Debian's python3, which has python3-xlib.)
# Asks the window manager to add or remove states of a window, as a user's
# maximise button does: wmstate.py WINDOW-ID add|remove STATE...
# (STATE: MAXIMIZED_VERT, MAXIMIZED_HORZ, FULLSCREEN ...)
import sys
from Xlib import X, display, protocol

d = display.Display()
window = d.create_resource_object('window', int(sys.argv[1], 0))
action = {'remove': 0, 'add': 1}[sys.argv[2]]
states = [d.intern_atom('_NET_WM_STATE_' + s) for s in sys.argv[3:5]]
states += [0] * (2 - len(states))
event = protocol.event.ClientMessage(
    window=window, client_type=d.intern_atom('_NET_WM_STATE'),
    data=(32, [action, states[0], states[1], 1, 0]))
d.screen().root.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
d.flush()
