// Who the application is, as far as the kit must know: the application
// tells the kit at start (before its first window or sound), and nothing in
// the kit names a program of its own.
#pragma once

#include <string>

namespace kit
{

struct AppIdentity {
    // The program's name, as the kit's one-line messages begin with it
    // ("<name>: cannot open display: ...").
    std::string name = "kit";
    // The program's name as people read it ("Kit"): what the desktop shows
    // for a window whose title is empty (an alert's). Empty: name.
    std::string title;
    // The kit's environment switches are this prefix followed by the
    // switch's name (prefix + "DISPLAY", prefix + "BEEP_LOG").
    std::string envPrefix = "KIT_";
    // The folder of the program's own files below the user's settings
    // folder ($XDG_CONFIG_HOME/<configFolder>/sounds.conf) and below an
    // installed program's share folder (<exe>/../share/<configFolder>/).
    std::string configFolder = "kit";
    // The default sound's file name, found in
    // <exe>/../share/<configFolder>/sounds/ or <dataFolder>/sounds/. Empty:
    // no default sound.
    std::string soundFile;
    // The program's icon: <iconName>.png in the hicolor theme of an
    // installed program (<exe>/../share/icons/hicolor/NxN/apps/), or
    // <dataFolder>/icons/<iconName>-N.png. Empty: no icon.
    std::string iconName;
    // The program's data folder in its source tree, for a program run from
    // its build folder; may be empty.
    std::string dataFolder;
};

// Sets the identity. Call it before the kit opens a display or plays a
// sound; until then (a test of the kit alone) the kit uses the neutral one
// above.
void set_app_identity(const AppIdentity& identity);

// A copy of the current identity (safe from any thread).
AppIdentity app_identity();

// getenv(envPrefix + name): one of the kit's environment switches, or
// NULL when unset.
const char* app_getenv(const char* name);

} // namespace kit
