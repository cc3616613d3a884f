// The layout library in one include.
//
// Header names: every public header of the library is "Lyt" + the name of
// its source file (LytCore.h for Core.cpp, LytWindow.h for Window.cpp,
// LytBButton.h for BButton.cpp ...). lyt/core, lyt/containers and
// lyt/widgets are include folders beside the kit's, so a plain Window.h or
// Box.h here would hide the kit's <Window.h> or <Box.h> from everything
// built against the library. Sources keep their plain names: the library's
// diagnostics name them ("lyt/core/Utils.cpp", "lyt/core/Window.cpp").
//
// Inside a lyt::Frame, Frame() names the class, not BView::Frame(); call
// GetView()->Frame() there.
#pragma once

#include "LytCore.h"
#include "LytGroup.h"
#include "LytMinMax.h"
#include "LytSettings.h"
#include "LytUtils.h"
#include "LytWindow.h"

#include "LytFrame.h"
#include "LytLine.h"
#include "LytSpace.h"
#include "LytSplit.h"

#include "LytProgressBar.h"
