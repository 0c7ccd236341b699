// The SHAPE extension's own records and procedures, shared by its files:
// the shapes of a window and their arithmetic, the clients' ShapeNotify
// selections, and the nine requests.
#pragma once
#include <cstdint>

#include "region.h"
#include "resource.h"

struct ClientRecord;
struct WindowRecord;

// Shape kinds and operations of the requests.
constexpr uint8_t ShapeBounding = 0;
constexpr uint8_t ShapeClip = 1;
constexpr uint8_t ShapeSet = 0;
constexpr uint8_t ShapeUnion = 1;
constexpr uint8_t ShapeIntersect = 2;
constexpr uint8_t ShapeSubtract = 3;
constexpr uint8_t ShapeInvert = 4;

// One client's interest in one window's ShapeNotify events; every node of a
// window hangs off a list head kept as a resource under the window's ID.
struct ShapeSelection {
  ShapeSelection *next;
  ClientRecord *client;
  uint32_t window;    // the window's ID
  uint32_t resource;  // the node's own ID, in the client's range
};

struct ShapeState {
  int32_t majorOpcode;
  int32_t eventBase;
  ResourceType clientType;  // value: a ShapeSelection
  ResourceType eventType;   // value: a window's list head (ShapeSelection *)
};
extern ShapeState Shape;

// The default shapes of a window, in window coordinates (new regions).
BoxRegion *shapeDefaultBounding(WindowRecord *window);
BoxRegion *shapeDefaultClip(WindowRecord *window);
using ShapeDefaultMaker = BoxRegion *(*)(WindowRecord *window);

// The window's shape of a kind, or null when it has none.
BoxRegion *shapeOfKind(WindowRecord *window, uint8_t kind);

// Combines `source` into the window's shape of `kind` by `operation` (a
// null source removes the shape, whatever the operation), then tells the
// screen and the selecting clients.  Ends the request.
int shapeApplyRegion(ClientRecord *client, WindowRecord *window, uint8_t kind, uint8_t operation,
                     OwnedRegion source, int xOffset, int yOffset, ShapeDefaultMaker makeDefault);

// Sends ShapeNotify for the window's shape of that kind to every client
// that selected it.
void shapeSendNotify(WindowRecord *window, uint8_t kind);

// The event swapper of ShapeNotify.
struct WireEvent;
void shapeSwapNotify(const WireEvent *source, WireEvent *destination);

// Selections.
int shapeFreeClientSelection(void *value, ResourceId id);
int shapeFreeWindowSelections(void *value, ResourceId id);
int shapeSelectInput(ClientRecord *client);
int shapeInputSelected(ClientRecord *client);

// The requests.
int shapeQueryVersion(ClientRecord *client);
int shapeRectangles(ClientRecord *client);
int shapeMask(ClientRecord *client);
int shapeCombine(ClientRecord *client);
int shapeOffset(ClientRecord *client);
int shapeQueryExtents(ClientRecord *client);
int shapeGetRectangles(ClientRecord *client);
