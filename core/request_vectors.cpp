// The vectors indexed by major opcode or event type: request handlers,
// their byte-swapping twins, the swapped reply writers and the event
// swappers, each filled from a table in opcode order and completed once by
// FillEmptyVectorSlots.
#include <cstddef>

#include "atoms.h"
#include "connection_setup.h"
#include "cursor.h"
#include "byte_swap.h"
#include "colormap_requests.h"
#include "diagnostics.h"
#include "dispatch.h"
#include "drawing_requests.h"
#include "extension.h"
#include "event_delivery.h"
#include "focus.h"
#include "fonts.h"
#include "gc.h"
#include "grab.h"
#include "host_requests.h"
#include "input_device.h"
#include "property.h"
#include "screen_saver.h"
#include "selections.h"
#include "server_grab.h"
#include "sprite.h"
#include "window_requests.h"

// Routes work by number: a major opcode or event type picks a slot, and the slot's function does
// the job for that client's byte order. The vectors start out zeroed, FillStatically copies the
// row tables into them during static initialization, and FillEmptyVectorSlots later gives the
// remaining null slots a function that rejects the request or stops the server. Both steps must be
// over before a slot is called through blindly, since an unregistered number holds null until
// then. RequestVector decides what counts as registered: the second step looks at it alone when it
// judges an opcode.
RequestHandler RequestVector[RequestVectorSize];
// This has the same element type as RequestVector, so nothing at compile time catches a table
// filled into the wrong one of the two. A handler put into RequestVector needs a partner here as
// well, because FillEmptyVectorSlots skips the whole opcode once RequestVector has an entry.
RequestHandler SwappedRequestVector[RequestVectorSize];
// Only opcodes with a row in CoreReplyWriters get a real writer. OpMapWindow, for example, has
// none, so its slot holds ReplySwapNotImplemented, and a swapped reply sent for it ends in a fatal
// error instead of a call through null.
ClientWriter SwappedReplyWriters[RequestVectorSize];
// The first two slots are not events: EventError takes error packets and EventReply is a trap, as
// replies have their own vector. Slots above EventMappingNotify stay null until
// FillEmptyVectorSlots runs.
EventSwapper EventByteSwappers[EventTypeCount];
// Index 0 is refused with ErrorBadRequest, 1 goes to HandleConnectionPrefix and 2 to
// HandleConnectionSetup; there is no entry beyond 2. The entries are constant addresses, so this
// vector is complete before any dynamic initializer runs, and neither fill step touches it.
RequestHandler SetupPhaseVector[3] = {RejectUnknownRequest, HandleConnectionPrefix, HandleConnectionSetup};

// Reads nothing from the client or its request, so the same function serves both byte orders and
// can stand in RequestVector and SwappedRequestVector alike. The error is handed back as the
// return value; nothing is sent from here.
int RejectUnknownRequest(ClientRecord *) { return ErrorBadRequest; }

// Common end of the two stubs below, which differ only in the signature their vectors demand.
void FatalNotImplemented() { FatalServerError("Not implemented"); }
// Marks an opcode for which no swapped reply was planned. Reaching it means that the server itself
// produced such a reply, so it is treated as a server error and not reported to the client as a
// bad request.
void ReplySwapNotImplemented(ClientRecord *, int, void *) { FatalNotImplemented(); }
// Writes nothing to the destination event. It fills the reply slot and the types above
// EventMappingNotify that have no swapper of their own.
void EventSwapNotImplemented(const WireEvent *, WireEvent *) { FatalNotImplemented(); }

namespace {

// Pairs a slot number with its function, so a table names its slots explicitly and the position of
// a row has no effect. The one template serves handlers, swappers and reply writers, and Proc
// keeps rows of different signatures apart.
template <typename Proc>
struct Row {
  // Used directly as an array index by FillFromRows, without a range check, so RequestVectorSize
  // must be larger than the highest opcode in a table. One byte is enough, as major opcodes are a
  // single byte in the X protocol.
  uint8_t opcode;
  // Must be given in each row: a row with the opcode alone would still compile, store null in the
  // slot and, in RequestVector, make the opcode look unregistered to FillEmptyVectorSlots.
  Proc proc;
};

// The core request handlers, by major opcode.
const Row<RequestHandler> CoreHandlers[] = {
    {OpCreateWindow, HandleCreateWindow},
    {OpChangeWindowAttributes, HandleChangeWindowAttributes},
    {OpGetWindowAttributes, HandleGetWindowAttributes},
    {OpDestroyWindow, HandleDestroyWindow},
    {OpDestroySubwindows, HandleDestroySubwindows},
    {OpChangeSaveSet, HandleChangeSaveSet},
    {OpReparentWindow, HandleReparentWindow},
    {OpMapWindow, HandleMapWindow},
    {OpMapSubwindows, HandleMapSubwindows},
    {OpUnmapWindow, HandleUnmapWindow},
    {OpUnmapSubwindows, HandleUnmapSubwindows},
    {OpConfigureWindow, HandleConfigureWindow},
    {OpCirculateWindow, HandleCirculateWindow},
    {OpGetGeometry, HandleGetGeometry},
    {OpQueryTree, HandleQueryTree},
    {OpInternAtom, HandleInternAtom},
    {OpGetAtomName, HandleGetAtomName},
    {OpChangeProperty, HandleChangeProperty},
    {OpDeleteProperty, HandleDeleteProperty},
    {OpGetProperty, HandleGetProperty},
    {OpListProperties, HandleListProperties},
    {OpSetSelectionOwner, HandleSetSelectionOwner},
    {OpGetSelectionOwner, HandleGetSelectionOwner},
    {OpConvertSelection, HandleConvertSelection},
    {OpSendEvent, HandleSendEvent},
    {OpGrabPointer, HandleGrabPointer},
    {OpUngrabPointer, HandleUngrabPointer},
    {OpGrabButton, HandleGrabButton},
    {OpUngrabButton, HandleUngrabButton},
    {OpChangeActivePointerGrab, HandleChangeActivePointerGrab},
    {OpGrabKeyboard, HandleGrabKeyboard},
    {OpUngrabKeyboard, HandleUngrabKeyboard},
    {OpGrabKey, HandleGrabKey},
    {OpUngrabKey, HandleUngrabKey},
    {OpAllowEvents, HandleAllowEvents},
    {OpGrabServer, HandleGrabServer},
    {OpUngrabServer, HandleUngrabServer},
    {OpQueryPointer, HandleQueryPointer},
    {OpGetMotionEvents, HandleGetMotionEvents},
    {OpTranslateCoordinates, HandleTranslateCoordinates},
    {OpWarpPointer, HandleWarpPointer},
    {OpSetInputFocus, HandleSetInputFocus},
    {OpGetInputFocus, HandleGetInputFocus},
    {OpQueryKeymap, HandleQueryKeymap},
    {OpOpenFont, HandleOpenFont},
    {OpCloseFont, HandleCloseFont},
    {OpQueryFont, HandleQueryFont},
    {OpQueryTextExtents, HandleQueryTextExtents},
    {OpListFonts, HandleListFonts},
    {OpListFontsWithInfo, HandleListFontsWithInfo},
    {OpSetFontPath, HandleSetFontPath},
    {OpGetFontPath, HandleGetFontPath},
    {OpCreatePixmap, HandleCreatePixmap},
    {OpFreePixmap, HandleFreePixmap},
    {OpCreateGC, HandleCreateGC},
    {OpChangeGC, HandleChangeGC},
    {OpCopyGC, HandleCopyGC},
    {OpSetDashes, HandleSetDashes},
    {OpSetClipRectangles, HandleSetClipRectangles},
    {OpFreeGC, HandleFreeGC},
    {OpClearArea, HandleClearArea},
    {OpCopyArea, HandleCopyArea},
    {OpCopyPlane, HandleCopyPlane},
    {OpPolyPoint, HandlePolyPoint},
    {OpPolyLine, HandlePolyLine},
    {OpPolySegment, HandlePolySegment},
    {OpPolyRectangle, HandlePolyRectangle},
    {OpPolyArc, HandlePolyArc},
    {OpFillPoly, HandleFillPoly},
    {OpPolyFillRectangle, HandlePolyFillRectangle},
    {OpPolyFillArc, HandlePolyFillArc},
    {OpPutImage, HandlePutImage},
    {OpGetImage, HandleGetImage},
    {OpPolyText8, HandlePolyText},
    {OpPolyText16, HandlePolyText},
    {OpImageText8, HandleImageText8},
    {OpImageText16, HandleImageText16},
    {OpCreateColormap, HandleCreateColormap},
    {OpFreeColormap, HandleFreeColormap},
    {OpCopyColormapAndFree, HandleCopyColormapAndFree},
    {OpInstallColormap, HandleInstallColormap},
    {OpUninstallColormap, HandleUninstallColormap},
    {OpListInstalledColormaps, HandleListInstalledColormaps},
    {OpAllocColor, HandleAllocColor},
    {OpAllocNamedColor, HandleAllocNamedColor},
    {OpAllocColorCells, HandleAllocColorCells},
    {OpAllocColorPlanes, HandleAllocColorPlanes},
    {OpFreeColors, HandleFreeColors},
    {OpStoreColors, HandleStoreColors},
    {OpStoreNamedColor, HandleStoreNamedColor},
    {OpQueryColors, HandleQueryColors},
    {OpLookupColor, HandleLookupColor},
    {OpRecolorCursor, HandleRecolorCursor},
    {OpCreateCursor, HandleCreateCursor},
    {OpCreateGlyphCursor, HandleCreateGlyphCursor},
    {OpFreeCursor, HandleFreeCursor},
    {OpQueryBestSize, HandleQueryBestSize},
    {OpQueryExtension, HandleQueryExtension},
    {OpListExtensions, HandleListExtensions},
    {OpChangeKeyboardMapping, HandleChangeKeyboardMapping},
    {OpGetKeyboardMapping, HandleGetKeyboardMapping},
    {OpChangeKeyboardControl, HandleChangeKeyboardControl},
    {OpGetKeyboardControl, HandleGetKeyboardControl},
    {OpBell, HandleBell},
    {OpChangePointerControl, HandleChangePointerControl},
    {OpGetPointerControl, HandleGetPointerControl},
    {OpSetScreenSaver, HandleSetScreenSaver},
    {OpGetScreenSaver, HandleGetScreenSaver},
    {OpChangeHosts, HandleChangeHosts},
    {OpListHosts, HandleListHosts},
    {OpSetAccessControl, HandleSetAccessControl},
    {OpSetCloseDownMode, HandleSetCloseDownMode},
    {OpKillClient, HandleKillClient},
    {OpRotateProperties, HandleRotateProperties},
    {OpForceScreenSaver, HandleForceScreenSaver},
    {OpSetPointerMapping, HandleSetPointerMapping},
    {OpGetPointerMapping, HandleGetPointerMapping},
    {OpSetModifierMapping, HandleSetModifierMapping},
    {OpGetModifierMapping, HandleGetModifierMapping},
    {OpNoOperation, HandleNoOperation},
};

// Their byte-swapping twins, by major opcode.
const Row<RequestHandler> CoreSwappers[] = {
    {OpCreateWindow, HandleSwappedCreateWindow},
    {OpChangeWindowAttributes, HandleSwappedChangeWindowAttributes},
    {OpGetWindowAttributes, SwapLengthAndValueRequest},
    {OpDestroyWindow, SwapLengthAndValueRequest},
    {OpDestroySubwindows, SwapLengthAndValueRequest},
    {OpChangeSaveSet, SwapLengthAndValueRequest},
    {OpReparentWindow, SwapFixedSizeRequest},
    {OpMapWindow, SwapLengthAndValueRequest},
    {OpMapSubwindows, SwapLengthAndValueRequest},
    {OpUnmapWindow, SwapLengthAndValueRequest},
    {OpUnmapSubwindows, SwapLengthAndValueRequest},
    {OpConfigureWindow, HandleSwappedConfigureWindow},
    {OpCirculateWindow, SwapLengthAndValueRequest},
    {OpGetGeometry, SwapLengthAndValueRequest},
    {OpQueryTree, SwapLengthAndValueRequest},
    {OpInternAtom, SwapRequestWithString},
    {OpGetAtomName, SwapLengthAndValueRequest},
    {OpChangeProperty, HandleSwappedChangeProperty},
    {OpDeleteProperty, SwapFixedSizeRequest},
    {OpGetProperty, SwapFixedSizeRequest},
    {OpListProperties, SwapLengthAndValueRequest},
    {OpSetSelectionOwner, SwapFixedSizeRequest},
    {OpGetSelectionOwner, SwapLengthAndValueRequest},
    {OpConvertSelection, SwapFixedSizeRequest},
    {OpSendEvent, HandleSwappedSendEvent},
    {OpGrabPointer, SwapFixedSizeRequest},
    {OpUngrabPointer, SwapLengthAndValueRequest},
    {OpGrabButton, SwapFixedSizeRequest},
    {OpUngrabButton, SwapFixedSizeRequest},
    {OpChangeActivePointerGrab, SwapFixedSizeRequest},
    {OpGrabKeyboard, SwapFixedSizeRequest},
    {OpUngrabKeyboard, SwapLengthAndValueRequest},
    {OpGrabKey, SwapFixedSizeRequest},
    {OpUngrabKey, SwapFixedSizeRequest},
    {OpAllowEvents, SwapLengthAndValueRequest},
    {OpGrabServer, SwapLengthOnlyRequest},
    {OpUngrabServer, SwapLengthOnlyRequest},
    {OpQueryPointer, SwapLengthAndValueRequest},
    {OpGetMotionEvents, SwapFixedSizeRequest},
    {OpTranslateCoordinates, SwapFixedSizeRequest},
    {OpWarpPointer, SwapFixedSizeRequest},
    {OpSetInputFocus, SwapFixedSizeRequest},
    {OpGetInputFocus, SwapLengthOnlyRequest},
    {OpQueryKeymap, SwapLengthOnlyRequest},
    {OpOpenFont, SwapRequestWithString},
    {OpCloseFont, SwapLengthAndValueRequest},
    {OpQueryFont, SwapLengthAndValueRequest},
    {OpQueryTextExtents, SwapLengthAndValueRequest},
    {OpListFonts, SwapRequestWithString},
    {OpListFontsWithInfo, SwapRequestWithString},
    {OpSetFontPath, SwapRequestWithString},
    {OpGetFontPath, SwapLengthOnlyRequest},
    {OpCreatePixmap, SwapFixedSizeRequest},
    {OpFreePixmap, SwapLengthAndValueRequest},
    {OpCreateGC, HandleSwappedCreateGC},
    {OpChangeGC, HandleSwappedChangeGC},
    {OpCopyGC, SwapFixedSizeRequest},
    {OpSetDashes, SwapRequestWithString},
    {OpSetClipRectangles, HandleSwappedSetClipRectangles},
    {OpFreeGC, SwapLengthAndValueRequest},
    {OpClearArea, SwapFixedSizeRequest},
    {OpCopyArea, SwapFixedSizeRequest},
    {OpCopyPlane, SwapFixedSizeRequest},
    {OpPolyPoint, HandleSwappedPolyShape},
    {OpPolyLine, HandleSwappedPolyShape},
    {OpPolySegment, HandleSwappedPolyShape},
    {OpPolyRectangle, HandleSwappedPolyShape},
    {OpPolyArc, HandleSwappedPolyShape},
    {OpFillPoly, HandleSwappedFillPoly},
    {OpPolyFillRectangle, HandleSwappedPolyShape},
    {OpPolyFillArc, HandleSwappedPolyShape},
    {OpPutImage, SwapRequestWithString},
    {OpGetImage, SwapFixedSizeRequest},
    {OpPolyText8, SwapRequestWithString},
    {OpPolyText16, SwapRequestWithString},
    {OpImageText8, SwapRequestWithString},
    {OpImageText16, SwapRequestWithString},
    {OpCreateColormap, SwapFixedSizeRequest},
    {OpFreeColormap, SwapLengthAndValueRequest},
    {OpCopyColormapAndFree, SwapFixedSizeRequest},
    {OpInstallColormap, SwapLengthAndValueRequest},
    {OpUninstallColormap, SwapLengthAndValueRequest},
    {OpListInstalledColormaps, SwapLengthAndValueRequest},
    {OpAllocColor, SwapFixedSizeRequest},
    {OpAllocNamedColor, SwapRequestWithString},
    {OpAllocColorCells, SwapFixedSizeRequest},
    {OpAllocColorPlanes, SwapFixedSizeRequest},
    {OpFreeColors, HandleSwappedFreeColors},
    {OpStoreColors, HandleSwappedStoreColors},
    {OpStoreNamedColor, SwapRequestWithString},
    {OpQueryColors, HandleSwappedQueryColors},
    {OpLookupColor, SwapRequestWithString},
    {OpCreateCursor, SwapFixedSizeRequest},
    {OpCreateGlyphCursor, SwapFixedSizeRequest},
    {OpFreeCursor, SwapLengthAndValueRequest},
    {OpRecolorCursor, SwapFixedSizeRequest},
    {OpQueryBestSize, SwapFixedSizeRequest},
    {OpQueryExtension, SwapRequestWithString},
    {OpListExtensions, SwapLengthOnlyRequest},
    {OpChangeKeyboardMapping, HandleSwappedChangeKeyboardMapping},
    {OpGetKeyboardMapping, SwapLengthOnlyRequest},
    {OpChangeKeyboardControl, HandleSwappedChangeKeyboardControl},
    {OpGetKeyboardControl, SwapLengthOnlyRequest},
    {OpBell, SwapLengthOnlyRequest},
    {OpChangePointerControl, SwapFixedSizeRequest},
    {OpGetPointerControl, SwapLengthOnlyRequest},
    {OpSetScreenSaver, SwapFixedSizeRequest},
    {OpGetScreenSaver, SwapLengthOnlyRequest},
    {OpChangeHosts, SwapRequestWithString},
    {OpListHosts, SwapLengthOnlyRequest},
    {OpSetAccessControl, SwapLengthOnlyRequest},
    {OpSetCloseDownMode, SwapLengthOnlyRequest},
    {OpKillClient, SwapLengthAndValueRequest},
    {OpRotateProperties, HandleSwappedRotateProperties},
    {OpForceScreenSaver, SwapLengthOnlyRequest},
    {OpSetPointerMapping, SwapLengthOnlyRequest},
    {OpGetPointerMapping, SwapLengthOnlyRequest},
    {OpSetModifierMapping, SwapLengthOnlyRequest},
    {OpGetModifierMapping, SwapLengthOnlyRequest},
    {OpNoOperation, HandleSwappedNoOperation},
};

// The swapped reply writers of the requests that have replies.
const Row<ClientWriter> CoreReplyWriters[] = {
    {OpGetWindowAttributes, WriteSwappedReply<OpGetWindowAttributes>},
    {OpGetGeometry, WriteSwappedReply<OpGetGeometry>},
    {OpQueryTree, WriteSwappedReply<OpQueryTree>},
    {OpInternAtom, WriteSwappedReply<OpInternAtom>},
    {OpGetAtomName, WriteSwappedReply<OpGetAtomName>},
    {OpGetProperty, WriteSwappedReply<OpGetProperty>},
    {OpListProperties, WriteSwappedReply<OpListProperties>},
    {OpGetSelectionOwner, WriteSwappedReply<OpGetSelectionOwner>},
    {OpGrabPointer, WriteSwappedGenericReply},
    {OpGrabKeyboard, WriteSwappedGenericReply},
    {OpQueryPointer, WriteSwappedReply<OpQueryPointer>},
    {OpGetMotionEvents, WriteSwappedReply<OpGetMotionEvents>},
    {OpTranslateCoordinates, WriteSwappedReply<OpTranslateCoordinates>},
    {OpGetInputFocus, WriteSwappedReply<OpGetInputFocus>},
    {OpQueryKeymap, WriteSwappedReply<OpQueryKeymap>},
    {OpQueryFont, WriteSwappedQueryFontReply},
    {OpQueryTextExtents, WriteSwappedReply<OpQueryTextExtents>},
    {OpListFonts, WriteSwappedReply<OpListFonts>},
    {OpListFontsWithInfo, WriteSwappedListFontsWithInfoReply},
    {OpGetFontPath, WriteSwappedReply<OpGetFontPath>},
    {OpGetImage, WriteSwappedReply<OpGetImage>},
    {OpListInstalledColormaps, WriteSwappedReply<OpListInstalledColormaps>},
    {OpAllocColor, WriteSwappedReply<OpAllocColor>},
    {OpAllocNamedColor, WriteSwappedReply<OpAllocNamedColor>},
    {OpAllocColorCells, WriteSwappedReply<OpAllocColorCells>},
    {OpAllocColorPlanes, WriteSwappedReply<OpAllocColorPlanes>},
    {OpQueryColors, WriteSwappedReply<OpQueryColors>},
    {OpLookupColor, WriteSwappedReply<OpLookupColor>},
    {OpQueryBestSize, WriteSwappedReply<OpQueryBestSize>},
    {OpQueryExtension, WriteSwappedGenericReply},
    {OpListExtensions, WriteSwappedReply<OpListExtensions>},
    {OpGetKeyboardMapping, WriteSwappedReply<OpGetKeyboardMapping>},
    {OpGetKeyboardControl, WriteSwappedReply<OpGetKeyboardControl>},
    {OpGetPointerControl, WriteSwappedReply<OpGetPointerControl>},
    {OpGetScreenSaver, WriteSwappedReply<OpGetScreenSaver>},
    {OpListHosts, WriteSwappedReply<OpListHosts>},
    {OpSetPointerMapping, WriteSwappedGenericReply},
    {OpGetPointerMapping, WriteSwappedReply<OpGetPointerMapping>},
    {OpSetModifierMapping, WriteSwappedGenericReply},
    {OpGetModifierMapping, WriteSwappedReply<OpGetModifierMapping>},
};

// Proc is deduced from both arguments and must agree, so reply writers cannot be filled into a
// handler vector. N comes from the table itself, so adding a row needs no count to be updated.
template <typename Proc, std::size_t N>
void FillFromRows(Proc *vector, const Row<Proc> (&rows)[N]) {
  // Slots without a row keep what they held, which is why defaults can be laid down first. If an
  // opcode appears twice, the later row wins.
  for (const Row<Proc> &row : rows) vector[row.opcode] = row.proc;
}

// Writes the core entries without looking at what the slots hold, so it has to run before anything
// else installs entries of its own. Request slots without a row are left null on purpose, as that
// is how FillEmptyVectorSlots recognizes them.
bool FillStatically() {
  FillFromRows(RequestVector, CoreHandlers);
  FillFromRows(SwappedRequestVector, CoreSwappers);
  // The default goes into every slot first and the real writers over it; in the opposite order
  // this loop would wipe them out. Unlike the request vectors, this one therefore has no null slot
  // after static initialization.
  for (ClientWriter &writer : SwappedReplyWriters) writer = ReplySwapNotImplemented;
  FillFromRows(SwappedReplyWriters, CoreReplyWriters);
  // Errors travel as packets of the same 32 bytes as core events, with 0 in the byte where an
  // event has its type, so they can share this vector.
  EventByteSwappers[EventError] = SwapErrorPacket;
  // Replies are swapped through SwappedReplyWriters by opcode, since their layout depends on the
  // request. One that arrives here as an event is a server error.
  EventByteSwappers[EventReply] = EventSwapNotImplemented;
  // Covers the whole core range, 2 to 34 in the X protocol, both ends included. The two special
  // cases below lie inside this range, so their assignments must come after the loop.
  for (int type = EventKeyPress; type <= EventMappingNotify; type++) EventByteSwappers[type] = SwapCoreEvent;
  // A KeymapNotify event has no sequence number: its type byte is followed directly by 31 bytes of
  // key bits, which a swap of the usual sequence field would scramble.
  EventByteSwappers[EventKeymapNotify] = SwapKeymapNotify;
  // The data of a ClientMessage is made of 8, 16 or 32 bit units according to the event's own
  // format field, so one fixed layout cannot describe it.
  EventByteSwappers[EventClientMessage] = SwapClientMessage;
  // The result carries no information; it exists so that the call can initialize a constant.
  return true;
}

// Runs the fill before main, as a dynamic initializer. The vectors are zeroed and the row tables
// hold constant addresses by then, so everything it reads is ready. Initializers in other source
// files have no fixed order relative to this one: one that reads the vectors may still find nulls,
// and one that writes a core slot may be overwritten.
[[maybe_unused]] const bool FilledStatically = FillStatically();

}  // namespace

// Request entries installed before this call survive it, but event swappers above
// EventMappingNotify do not, so those must be installed afterwards. A second call leaves the
// request vectors alone, because rejected slots are no longer null, yet it resets those event
// slots again.
void FillEmptyVectorSlots() {
  // Opcode 0 shows the usual case: the core protocol starts at 1, so no row fills slot 0, and
  // unless other code has put a handler there it is found null and gets all three defaults.
  for (int op = 0; op < RequestVectorSize; op++) {
    // Tests only the plain handler. Whoever registers one is also responsible for the swapped
    // handler, which may still be null here and would stay so.
    if (RequestVector[op]) continue;
    RequestVector[op] = RejectUnknownRequest;
    // Assigned without a test, so a swapped handler or reply writer that was installed without a
    // plain handler is replaced. An unknown opcode thus gets the same ErrorBadRequest in either
    // byte order.
    SwappedRequestVector[op] = RejectUnknownRequest;
    SwappedReplyWriters[op] = ReplySwapNotImplemented;
  }
  // Starts just past the range that FillStatically covered, so the core swappers are kept. Nothing
  // is tested for null here, in contrast to the loop above.
  for (int type = EventMappingNotify + 1; type < EventTypeCount; type++) EventByteSwappers[type] = EventSwapNotImplemented;
}
