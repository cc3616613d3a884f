// What SDL's wake-up of its event loop can do when a window closes at the
// same moment: a SendEvent to a window that is gone, from this process.
// Returns once the server has answered (with BadWindow); false when no
// display could be opened.
#pragma once

bool send_event_to_destroyed_window();
