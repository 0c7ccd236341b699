// Helpers shared by the window files of the core: event-selection tests,
// event sending, sibling links and clamped boxes.
#pragma once
#include <cstdint>

#include "region.h"

struct ClientRecord;
struct WindowOptionalRecord;
struct WindowRecord;

bool WindowSelects(WindowRecord *window, uint32_t mask);
// StructureNotify on the window or SubstructureNotify on its parent.
bool StructureEventsGoOut(WindowRecord *window);
// The parent selects SubstructureRedirect.
bool ParentRedirects(WindowRecord *window);
int SendWindowEvent(WindowRecord *window, void *event, WindowRecord *otherParent);
// 1 when a redirecting client took the event.
int RedirectToWindow(WindowRecord *window, void *event, uint32_t filter, ClientRecord *client);

void UnlinkSiblingWindow(WindowRecord *window);
// At the top of the parent's children, or directly below the saver window.
void LinkAsTopChild(WindowRecord *window, WindowRecord *parent);

// Bits per pixel of a depth from the screen table's pixmap formats; 0 when
// no format has it.
int BitsPerPixelOfDepth(int depth);
// An optional record that holds nothing of its own yet.
WindowOptionalRecord *NewOptionalRecord();

// The most levels of windows below a root window.
constexpr int MaxWindowNesting = 1000;
// Whether the subtree (null: one new window) put below the parent would
// reach deeper than MaxWindowNesting.
bool WouldNestTooDeep(const WindowRecord *parent, const WindowRecord *subtree);

