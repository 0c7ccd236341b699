// The machine-independent window-tree procedures that fill a screen's
// window-tree slots: marking, revalidation of clip lists, exposure after a
// change, moves and resizes with bit and window gravity, core save-unders.
#pragma once
#include <cstdint>

#include "region.h"

struct WindowRecord;
enum class TreeChangeKind;

// What validationData points to while a window takes part in a tree
// change: the state when it was marked, then the exposed areas found by
// revalidation (screen coordinates).
struct WindowValidation {
  int16_t oldX, oldY;
  BoxRegion *borderVisible;  // border visible before its shape changed, or null
  int32_t resized;           // size or shape changed: obscured contents are not saved
  BoxRegion exposed;
  BoxRegion borderExposed;
};

// The record of a marked window; null when unmarked or only flagged by the
// unmap code.
WindowValidation *WindowValidationOf(WindowRecord *window);

// The number of viewable save-under windows known to the tree code.
extern int ViewableSaveUnderTotal;

int miWindowTreeRevalidate(WindowRecord *parent, WindowRecord *child, TreeChangeKind kind);
void miClearArea(WindowRecord *window, int x, int y, int width, int height, bool sendExposures);
void miWindowMarkForValidate(WindowRecord *window);
bool miWindowMarkOverlaps(WindowRecord *window, WindowRecord *first, WindowRecord **layer);
bool miWindowMarkMappedChildren(WindowRecord *parent, WindowRecord *const *mapped, int count);
bool miWindowSaveUnderChange(WindowRecord *window, WindowRecord *first);
void miWindowSaveUnderAfter(WindowRecord *window, WindowRecord *first);
void miWindowRelocate(WindowRecord *window, int x, int y, WindowRecord *nextSibling, TreeChangeKind kind);
void miWindowMoveResize(WindowRecord *window, int x, int y, unsigned width, unsigned height,
                        WindowRecord *nextSibling);
WindowRecord *miWindowLayerOf(WindowRecord *window);
void miWindowExposeAfterValidate(WindowRecord *window);
void miWindowReshape(WindowRecord *window);
void miWindowSetBorderWidth(WindowRecord *window, unsigned width);
void miWindowMarkUnmapped(WindowRecord *child, WindowRecord *window, bool fromConfigure);

// Steps of the revalidation.
void miWindowComputeClips(WindowRecord *window, BoxRegion *universe, TreeChangeKind kind);
int miShapedBorderTest(BoxRegion *universe, BoxRegion *shape, const RegionBox *box, int x, int y);
void miWindowTreeObscured(WindowRecord *window);
int miWindowRecomputeExposures(WindowRecord *window, void *valid);
