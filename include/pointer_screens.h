// The pointer-screen procedures the display driver hands to the pointer
// layer: how the pointer crosses between screens, what a screen is told
// when the cursor enters or leaves it, and the warp of the core.
#pragma once

struct PointerDriverProcs;

extern PointerDriverProcs PointerScreenProcs;
