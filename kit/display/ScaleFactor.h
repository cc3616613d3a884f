// The one scale factor of the user interface (2 on a "2x" screen): fonts,
// layout numbers, line widths and control sizes are multiplied by it.
#pragma once

namespace kit
{

// Read once, at the first call: the kit's SCALE switch when set (after the
// application's environment prefix, kit::app_getenv) overrides; on the
// headless display 1; else the X resource Xft.dpi over 96, else GDK_SCALE;
// else 1. Kept within 0.5 to 4.
float scale_factor();
// Replaces the value for the rest of the process (tests; 0 or less reads it
// again at the next call).
void set_scale_factor(float scale);

// The rule above on given texts (any may be NULL): `resources` is the
// X resource database as text ("Xft.dpi:\t192\n...").
float scale_from(const char* qvScale, bool headless, const char* resources, const char* gdkScale);

} // namespace kit
