// Window records, the window tree and the operations on it: creation,
// attributes, destruction, geometry, stacking, mapping and the save set.
// Clip lists and exposures are the screen's job, reached through its slots.
#pragma once
#include <cstdint>

#include "drawable.h"
#include "options.h"
#include "region.h"
#include "x_protocol.h"

struct ChildBoxTable;
struct ClientRecord;
struct CursorRecord;
struct PixmapRecord;
struct PropertyRecord;
struct ScreenRecord;
struct OtherClientEntry;
struct PassiveGrab;

// backgroundKind
constexpr unsigned BackgroundNone = 0;
constexpr unsigned BackgroundParentRelative = 1;
constexpr unsigned BackgroundPixel = 2;
constexpr unsigned BackgroundPixmap = 3;

// backingStore: NotUseful 0 and WhenMapped 1 come with the options (the
// server default, -wm); Always is only ever asked for by clients.
constexpr unsigned BackingStoreAlways = 2;

// visibility
constexpr unsigned VisibilityUnobscured = 0;
constexpr unsigned VisibilityPartiallyObscured = 1;
constexpr unsigned VisibilityFullyObscured = 2;
constexpr unsigned VisibilityNotViewable = 3;

// Bit and window gravities.
constexpr unsigned GravityForget = 0;  // bit gravity; as window gravity: Unmap
constexpr unsigned GravityNorthWest = 1;
constexpr unsigned GravityNorth = 2;
constexpr unsigned GravityNorthEast = 3;
constexpr unsigned GravityWest = 4;
constexpr unsigned GravityCenter = 5;
constexpr unsigned GravityEast = 6;
constexpr unsigned GravitySouthWest = 7;
constexpr unsigned GravitySouth = 8;
constexpr unsigned GravitySouthEast = 9;
constexpr unsigned GravityStatic = 10;

// Stack modes of ConfigureWindow.
constexpr unsigned StackAbove = 0;
constexpr unsigned StackBelow = 1;
constexpr unsigned StackTopIf = 2;
constexpr unsigned StackBottomIf = 3;
constexpr unsigned StackOpposite = 4;

// Circulate directions.
constexpr unsigned CirculateRaiseLowest = 0;
constexpr unsigned CirculateLowerHighest = 1;

// Kinds of tree change passed to the screen's revalidation.
enum class TreeChangeKind { Other, Restack, Move, Unmap, Map };

// ScreenRecord::saveUnderSupport when the core provides save-unders through
// backing store.
constexpr uint8_t SaveUnderByCore = 64;
// True when the screen's save-unders are the core's.
bool CoreSaveUnders(const ScreenRecord *screen);

// Window attribute value-mask bits (CreateWindow, ChangeWindowAttributes).
constexpr uint32_t CWBackPixmap = 0x1;
constexpr uint32_t CWBackPixel = 0x2;
constexpr uint32_t CWBorderPixmap = 0x4;
constexpr uint32_t CWBorderPixel = 0x8;
constexpr uint32_t CWBitGravity = 0x10;
constexpr uint32_t CWWinGravity = 0x20;
constexpr uint32_t CWBackingStore = 0x40;
constexpr uint32_t CWBackingPlanes = 0x80;
constexpr uint32_t CWBackingPixel = 0x100;
constexpr uint32_t CWOverrideRedirect = 0x200;
constexpr uint32_t CWSaveUnder = 0x400;
constexpr uint32_t CWEventMask = 0x800;
constexpr uint32_t CWDontPropagate = 0x1000;
constexpr uint32_t CWColormap = 0x2000;
constexpr uint32_t CWCursor = 0x4000;

// ConfigureWindow value-mask bits.
constexpr uint32_t CWX = 0x1;
constexpr uint32_t CWY = 0x2;
constexpr uint32_t CWWidth = 0x4;
constexpr uint32_t CWHeight = 0x8;
constexpr uint32_t CWBorderWidth = 0x10;
constexpr uint32_t CWSibling = 0x20;
constexpr uint32_t CWStackMode = 0x40;

// The rarer attributes of a window; a window without one inherits visual,
// cursor and colormap from the nearest ancestor that has one.
struct WindowOptionalRecord {
  uint32_t visual;
  CursorRecord *cursor;
  uint32_t colormap;
  uint32_t dontPropagateMask;
  uint32_t extraClientMasks;
  OtherClientEntry *extraClients;
  PassiveGrab *passiveGrabs;
  PropertyRecord *properties;
  uint32_t backingPlanes;
  uint32_t backingPixel;
  BoxRegion *boundingShape;  // window coordinates, or null
  BoxRegion *clipShape;      // window coordinates, or null
};

// A window's inside relative to its parent's inside: its protocol position
// plus its border width, which together can pass 16 bits.
struct WindowOrigin {
  int32_t x, y;
};

// A background or border: a pixel or a pixmap, as the attribute bits say.
union WindowPaint {
  uint32_t pixel;
  PixmapRecord *pixmap;
};

struct WindowRecord {
  DrawableHeader drawable;
  WindowRecord *parent;
  WindowRecord *nextSibling;      // directly below; null at the bottom
  WindowRecord *previousSibling;  // directly above; null at the top
  WindowRecord *firstChild;       // topmost
  WindowRecord *lastChild;        // bottommost
  ChildBoxTable *childBoxes;      // the children's boxes (child_boxes.h), or null
  int32_t childSlot;              // this window's place in its parent's table
  BoxRegion clipList;
  BoxRegion borderClip;
  void *validationData;
  BoxRegion insideRegion;
  BoxRegion borderRegion;
  WindowOrigin origin;  // inside relative to the parent's inside
  uint16_t borderWidth;
  uint16_t eventSummary;
  uint32_t eventMask;
  WindowPaint background;
  WindowPaint border;
  void *backingStoreData;
  WindowOptionalRecord *optional;
  unsigned backgroundKind : 2;
  unsigned borderPixelSet : 1;
  unsigned cursorNone : 1;
  unsigned backingStore : 2;
  unsigned saveUnder : 1;
  unsigned saveUnderInEffect : 1;
  unsigned bitGravity : 4;
  unsigned windowGravity : 4;
  unsigned overrideRedirect : 1;
  unsigned visibility : 2;
  unsigned mapped : 1;
  unsigned realized : 1;
  unsigned viewable : 1;
  unsigned dontPropagateIndex : 3;
  unsigned forcedBackingStore : 1;
  void **privates;
};

// Screen positions and protocol positions are 16-bit; one computed beyond
// that range stays at its edge instead of wrapping to the far side, where it
// could show.
inline int16_t ClampWindowCoordinate(long v) {
  return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// The origin of a window at protocol position (x, y), kept within 16 bits,
// with the given border.
inline WindowOrigin InsideOrigin(long x, long y, int borderWidth) {
  return {ClampWindowCoordinate(x) + borderWidth, ClampWindowCoordinate(y) + borderWidth};
}

// The value the unmap code leaves in validationData to mark a window.
inline void *const UnmapValidationMarker = reinterpret_cast<void *>(1);

// The change in the number of viewable save-under windows since the
// window-tree validation last took it.
extern int ViewableSaveUnderCount;

// Window tree walks. A visitor returns 0 to stop, 1 to descend, 2 to skip
// the window's children.
constexpr int VisitStop = 0;
constexpr int VisitDescend = 1;
constexpr int VisitSkipChildren = 2;
constexpr int VisitFinished = 3;
using WindowVisitor = int (*)(WindowRecord *window, void *data);
int VisitWindowTree(WindowRecord *window, WindowVisitor visitor, void *data);
int VisitScreenWindows(ScreenRecord *screen, WindowVisitor visitor, void *data);

// Records, roots and creation.
WindowRecord *AllocWindowRecord(ScreenRecord *screen);
void SetWindowDefaults(WindowRecord *window);
void BuildRootTile(WindowRecord *root);
void ClipBoxToWindow(WindowRecord *window, BoxRegion *region, int x, int y, int w, int h);
WindowRecord *SaverWindowOnTop(WindowRecord *window);
// The rules a new window's class, border, depth and visual must follow on
// that parent (CopyFromParent and 0 resolved in place): 0, or BadValue for
// the class or BadMatch.
int CheckNewWindow(WindowRecord *parent, unsigned *windowClass, unsigned borderWidth, int *depth,
                   uint32_t *visual, uint32_t mask);
WindowRecord *NewWindow(uint32_t id, WindowRecord *parent, int x, int y, unsigned width,
                        unsigned height, unsigned borderWidth, unsigned windowClass,
                        uint32_t valueMask, const uint32_t *values, int depth,
                        ClientRecord *client, uint32_t visual, ErrorReport *error);
// The value list applied bit by bit from the lowest; a refused bit ends it
// with the error and the bit's value.
ErrorReport ApplyWindowAttributes(WindowRecord *window, uint32_t valueMask, const uint32_t *values,
                                  ClientRecord *client);
void FillWindowAttributesReply(WindowRecord *window, ClientRecord *client);
void TearDownChildWindows(WindowRecord *window);
void RemoveAllSubwindows(WindowRecord *window);
void FreeWindowParts(WindowRecord *window);

// Optional records and inherited attributes.
WindowRecord *WindowOptionalSource(WindowRecord *window);
bool EnsureWindowOptional(WindowRecord *window);
void TrimWindowOptional(WindowRecord *window);
void DiscardWindowOptional(WindowRecord *window);
uint32_t EffectiveVisual(WindowRecord *window);
uint32_t EffectiveColormap(WindowRecord *window);
CursorRecord *EffectiveCursor(WindowRecord *window);
uint32_t EffectiveDontPropagateMask(WindowRecord *window);
uint32_t EffectiveBackingPlanes(WindowRecord *window);
uint32_t EffectiveBackingPixel(WindowRecord *window);
BoxRegion *WindowBoundingShape(WindowRecord *window);
BoxRegion *WindowClipShape(WindowRecord *window);
// Whether the window has a border to paint: a border width or a clip shape.
bool WindowHasBorder(WindowRecord *window);
uint32_t WindowOtherClientMasks(WindowRecord *window);

// Geometry, stacking and mapping.
void UpdateWindowExtent(WindowRecord *window);
void UpdateBorderExtent(WindowRecord *window);
BoxRegion *MakeWindowShapeRegion(WindowRecord *window);
void ApplyGravity(int x, int y, int oldX, int oldY, int dw, int dh, unsigned gravity, int *outX,
                  int *outY);
void RepositionChildren(WindowRecord *window, int dx, int dy, int dw, int dh);
WindowRecord *ReorderSiblingWindow(WindowRecord *window, WindowRecord *next);
void ApplyStackingChange(WindowRecord *window, WindowRecord *next, TreeChangeKind kind);
// A refused value list ends with its error and the value it reports.
ErrorReport ConfigureWindow(WindowRecord *window, uint32_t mask, const uint32_t *values,
                            ClientRecord *client);
void CirculateWindowStack(WindowRecord *parent, unsigned direction, ClientRecord *client);
int ReparentWindowTo(WindowRecord *window, WindowRecord *newParent, int x, int y,
                     ClientRecord *client);
int DoMapWindow(WindowRecord *window, ClientRecord *client);
void DoMapSubwindows(WindowRecord *window, ClientRecord *client);
int DoUnmapWindow(WindowRecord *window, bool fromConfigure);
void DoUnmapSubwindows(WindowRecord *window);
void RealizeWindowTree(WindowRecord *window);
void UnrealizeWindowTree(WindowRecord *window, bool fromConfigure);
void ApplySaveSetOnClose(ClientRecord *client);
bool PointInBorderClip(WindowRecord *window, int x, int y);
BoxRegion *InteriorVisibleRegion(WindowRecord *window);
void NotifyVisibilityChange(WindowRecord *window);
