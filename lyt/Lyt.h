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
// On a lyt::Frame, Frame() names the class, not BView::Frame(); use
// GetView()->Frame(). The adapters lyt::BButton ... wrap the kit's ::BButton
// ...: inside namespace lyt, write ::BButton for the kit's class.
//
// This header sits above the three parts (core, containers, widgets): core
// itself never includes it, and each part's include path holds only the
// parts below it.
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

#include "LytBBox.h"

#include "LytBButton.h"
#include "LytBCheckBox.h"
#include "LytBMenuBar.h"
#include "LytBMenuField.h"
#include "LytBStringView.h"
#include "LytBTextControl.h"
#include "LytProgressBar.h"
