// Text typed while Alt is held. Alt with a key is a command for the window
// (a menu's letter, a shortcut) and never text; but on most European
// layouts the right Alt is AltGr, which composes characters ("@" is
// AltGr+q on a German keyboard), and SDL reports it as the right Alt too.
// What tells them apart is the text: a command's text is the key's own
// character, a composed one is another.
#pragma once

#include <SupportDefs.h>

namespace kit
{

// Whether `text`, typed by the key whose unshifted character is `key`
// (SDL's key code: 'q' for the Q key), is a character the layout composed
// with AltGr rather than the key's own with Alt. The left Alt never
// composes.
bool alt_composed_text(int32 key, const char* text, bool leftAlt, bool rightAlt);

} // namespace kit
