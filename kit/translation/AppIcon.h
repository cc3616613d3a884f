// The program's icon for its windows, read from the files its identity
// names (kit::AppIdentity::iconName) in every size found.
#pragma once

#include <SupportDefs.h>

namespace kit
{

// Reads the icon's pictures and makes them the windows' icon
// (kit::set_window_icon); call it before the first window. Returns how many
// sizes were found (0: the windows have no icon).
int32 load_app_icon();

} // namespace kit
