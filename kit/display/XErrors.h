// Errors of the X server that must not end the program.
#pragma once

namespace kit
{

// Installs, once, an X error handler in front of the one in place (SDL's,
// and behind it Xlib's, which ends the process): a BadWindow answer to a
// SendEvent is dropped, everything else goes on to the handler before.
// SDL wakes its waiting event loop by sending an event to one of the
// program's windows; when that window is destroyed at the same moment (a
// menu closing, the program quitting) the server answers BadWindow, which
// would otherwise end the program. Installed before SDL's video starts,
// since SDL puts back the handler it found when video stops, and a late
// answer to a wake-up is read then (it ended a quitting program with status
// 1 now and then).
void tolerate_stale_window_events();

} // namespace kit
