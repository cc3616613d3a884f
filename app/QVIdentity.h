// The program's identity as the kit needs it (its name in messages, the
// prefix of its environment switches, its settings folder, its sound, its
// icon).
#pragma once

// Tells the kit who the program is; QVApp does it as it starts.
void QVTellKitIdentity();
