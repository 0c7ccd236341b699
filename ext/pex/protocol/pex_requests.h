// The procedures the opcode table names: request handlers (grouped by
// protocol area), their converters for clients on the converting path, and
// the reply converters.  Each is called as (context, request) with the
// request's fixed length already checked against the row's minimum.
#pragma once
#include <cstdint>

// Supplies the functions that the rows of PEXOpcodes point at, in two shapes: handlers and request
// converters share the PEXRequestProc signature, while reply converters follow PEXReplyConverter.
// PEXDispatch picks the row from byte 1 of the request, checks the fixed length, runs the row's
// set-up and records the request and its size in the context. It then calls the handler directly,
// or the converter, which rewrites the request in place and goes on to the handler. Handlers
// therefore read the server's form on both paths. A reply for a converting client is built in the
// server's form and turned into the client's form by the reply converter.
struct PEXClientContext;

// Extension information, enumerated types, constants and escapes.
int PEXHandleGetExtensionInfo(PEXClientContext *context, uint8_t *request);
// Dispatch has compared the request only with the row's minimumLength. Data after the fixed part
// has to be measured against context->currentRequestSize before it is read: a requestLength of 5
// gives 20 bytes, so with a fixed part of 16 there is room for 4 more.
int PEXHandleGetEnumeratedTypeInfo(PEXClientContext *context, uint8_t *request);
int PEXHandleGetImpDepConstants(PEXClientContext *context, uint8_t *request);
int PEXHandleMatchRendererTargets(PEXClientContext *context, uint8_t *request);
int PEXHandleEscape(PEXClientContext *context, uint8_t *request);
int PEXHandleEscapeWithReply(PEXClientContext *context, uint8_t *request);

// Lookup tables.
int PEXHandleCreateLookupTable(PEXClientContext *context, uint8_t *request);
// A PEX error is returned through PEXErrorCode, not as its bare number. With PEX.errorBase at 140,
// PEXLookupTableError (4) goes out as 144, whereas a plain 4 would reach the client as the core
// protocol's BadPixmap.
int PEXHandleCopyLookupTable(PEXClientContext *context, uint8_t *request);
// The teardown belongs to ddDeleteLookupTableResource, the delete procedure registered for
// PEX.lookupTableType, because resources also go away when their client does, without any free
// request.
int PEXHandleFreeLookupTable(PEXClientContext *context, uint8_t *request);
int PEXHandleGetTableInfo(PEXClientContext *context, uint8_t *request);
int PEXHandleGetPredefinedEntries(PEXClientContext *context, uint8_t *request);
int PEXHandleGetDefinedIndices(PEXClientContext *context, uint8_t *request);
int PEXHandleGetTableEntry(PEXClientContext *context, uint8_t *request);
// PEX.replyBuffer is one buffer for the whole extension, not one per client, so a reply built in
// it cannot be kept past the request that produced it.
int PEXHandleGetTableEntries(PEXClientContext *context, uint8_t *request);
int PEXHandleSetTableEntries(PEXClientContext *context, uint8_t *request);
int PEXHandleDeleteTableEntries(PEXClientContext *context, uint8_t *request);

// Pipeline contexts.
int PEXHandleCreatePipelineContext(PEXClientContext *context, uint8_t *request);
int PEXHandleCopyPipelineContext(PEXClientContext *context, uint8_t *request);
int PEXHandleFreePipelineContext(PEXClientContext *context, uint8_t *request);
int PEXHandleGetPipelineContext(PEXClientContext *context, uint8_t *request);
int PEXHandleChangePipelineContext(PEXClientContext *context, uint8_t *request);

// Renderers and rendering control.
int PEXHandleCreateRenderer(PEXClientContext *context, uint8_t *request);
int PEXHandleFreeRenderer(PEXClientContext *context, uint8_t *request);
int PEXHandleChangeRenderer(PEXClientContext *context, uint8_t *request);
int PEXHandleGetRendererAttributes(PEXClientContext *context, uint8_t *request);
int PEXHandleGetRendererDynamics(PEXClientContext *context, uint8_t *request);
// A rendering request is served once its row names a handler. PEXDispatch answers ErrorBadRequest
// for a null handler before it looks at the length, the set-up or the converter, so filling in the
// converter alone changes nothing for clients.
int PEXHandleBeginRendering(PEXClientContext *context, uint8_t *request);
int PEXHandleEndRendering(PEXClientContext *context, uint8_t *request);
int PEXHandleBeginStructure(PEXClientContext *context, uint8_t *request);
int PEXHandleEndStructure(PEXClientContext *context, uint8_t *request);
// Command lengths count 4-byte units and include the header: a length of 3 is 12 bytes, 4 of
// header and 8 of body. On the native path no converter has walked the list, so
// PEXOutputCommandsFit is the check to make before any body is read.
int PEXHandleRenderOutputCommands(PEXClientContext *context, uint8_t *request);
int PEXHandleRenderNetwork(PEXClientContext *context, uint8_t *request);
int PEXHandleRenderElements(PEXClientContext *context, uint8_t *request);
int PEXHandleAccumulateState(PEXClientContext *context, uint8_t *request);
// A converter runs in place of the handler, and its result is what PEXDispatch returns, so it has
// to call the handler itself and pass that result on. A row with a handler but no converter
// answers ErrorBadImplementation on the converting path.
int PEXConvertCreateRenderer(PEXClientContext *context, uint8_t *request);
int PEXConvertChangeRenderer(PEXClientContext *context, uint8_t *request);
int PEXConvertRenderOutputCommands(PEXClientContext *context, uint8_t *request);
int PEXConvertAccumulateState(PEXClientContext *context, uint8_t *request);
// Counts that steer the walk must be read before they are swapped, since the reply is changed in
// place. A 16-bit count of 3 read back after its swap would be 768.
void PEXConvertReplyGetRendererAttributes(PEXClientContext *context, const uint8_t *request, uint8_t *reply);
void PEXConvertReplyGetRendererDynamics(PEXClientContext *context, const uint8_t *request, uint8_t *reply);

// Name sets.
int PEXHandleCreateNameSet(PEXClientContext *context, uint8_t *request);
int PEXHandleCopyNameSet(PEXClientContext *context, uint8_t *request);
int PEXHandleFreeNameSet(PEXClientContext *context, uint8_t *request);
int PEXHandleGetNameSet(PEXClientContext *context, uint8_t *request);
int PEXHandleChangeNameSet(PEXClientContext *context, uint8_t *request);

// Search contexts.
int PEXHandleCreateSearchContext(PEXClientContext *context, uint8_t *request);
int PEXHandleCopySearchContext(PEXClientContext *context, uint8_t *request);
int PEXHandleFreeSearchContext(PEXClientContext *context, uint8_t *request);
int PEXHandleGetSearchContext(PEXClientContext *context, uint8_t *request);
int PEXHandleChangeSearchContext(PEXClientContext *context, uint8_t *request);
int PEXHandleSearchNetwork(PEXClientContext *context, uint8_t *request);
int PEXConvertCreateSearchContext(PEXClientContext *context, uint8_t *request);
int PEXConvertChangeSearchContext(PEXClientContext *context, uint8_t *request);
// Replies use context->replyProcs, not context->procs. The swaps are the same both ways, but the
// float mapping is not: for a DEC client procs turns DEC into IEEE and replyProcs turns IEEE into
// DEC.
void PEXConvertReplyGetSearchContext(PEXClientContext *context, const uint8_t *request, uint8_t *reply);
void PEXConvertReplySearchNetwork(PEXClientContext *context, const uint8_t *request, uint8_t *reply);

// Picking through a renderer.
int PEXHandleBeginPickOne(PEXClientContext *context, uint8_t *request);
int PEXHandleEndPickOne(PEXClientContext *context, uint8_t *request);
int PEXHandlePickOne(PEXClientContext *context, uint8_t *request);
int PEXHandleBeginPickAll(PEXClientContext *context, uint8_t *request);
int PEXHandleEndPickAll(PEXClientContext *context, uint8_t *request);
int PEXHandlePickAll(PEXClientContext *context, uint8_t *request);
// The opcode in byte 1 is a single byte that no swap alters, so it still tells the two kinds of
// request apart after conversion.
int PEXConvertPickOneOrAll(PEXClientContext *context, uint8_t *request);
int PEXConvertBeginPickAll(PEXClientContext *context, uint8_t *request);
void PEXConvertReplyPickOne(PEXClientContext *context, const uint8_t *request, uint8_t *reply);
void PEXConvertReplyPickAll(PEXClientContext *context, const uint8_t *request, uint8_t *reply);

// PEX fonts.
int PEXHandleOpenFont(PEXClientContext *context, uint8_t *request);
// The delete procedure leaves a font alone while PEX.defaultFont points at it, which is why
// ReleaseDefaultFont clears that pointer before releasing the resource.
int PEXHandleCloseFont(PEXClientContext *context, uint8_t *request);
int PEXHandleQueryFont(PEXClientContext *context, uint8_t *request);
int PEXHandleListFonts(PEXClientContext *context, uint8_t *request);
int PEXHandleListFontsWithInfo(PEXClientContext *context, uint8_t *request);
int PEXHandleQueryTextExtents(PEXClientContext *context, uint8_t *request);

// Request converters beyond the fixed-field one (convert_cursor.h).
int PEXConvertGetEnumeratedTypeInfo(PEXClientContext *context, uint8_t *request);
// A row's fields string describes a fixed run only: "lsxx" covers 4 + 2 + 1 + 1 = 8 bytes. Data
// whose extent depends on a count or a type in the request needs a converter of its own.
int PEXConvertGetImpDepConstants(PEXClientContext *context, uint8_t *request);
int PEXConvertQueryTextExtents(PEXClientContext *context, uint8_t *request);
int PEXConvertEscape(PEXClientContext *context, uint8_t *request);
// Values read through a PEXConvertCursor mean something only once ok() has been tested, as
// PEXConvertRequestOCList does before it uses a command's length.
int PEXConvertSetTableEntries(PEXClientContext *context, uint8_t *request);
int PEXConvertCreatePipelineContext(PEXClientContext *context, uint8_t *request);
// Slots in context->procs may be empty, meaning that the field stays as it is, so a direct call
// has to test the slot first. Integer swaps and float conversion are separate slots because a DEC
// client in the server's byte order needs only the latter.
int PEXConvertChangePipelineContext(PEXClientContext *context, uint8_t *request);
int PEXConvertChangeNameSet(PEXClientContext *context, uint8_t *request);

// Reply converters.
void PEXConvertReplyGetExtensionInfo(PEXClientContext *context, const uint8_t *request, uint8_t *reply);
// There is no result to report a failure with, so a walk that meets a length it cannot follow can
// only stop, as PEXConvertReplyOCList does.
void PEXConvertReplyGetEnumeratedTypeInfo(PEXClientContext *context, const uint8_t *request, uint8_t *reply);
void PEXConvertReplyGetImpDepConstants(PEXClientContext *context, const uint8_t *request, uint8_t *reply);
void PEXConvertReplyGetTableInfo(PEXClientContext *context, const uint8_t *request, uint8_t *reply);
void PEXConvertReplyGetPredefinedEntries(PEXClientContext *context, const uint8_t *request, uint8_t *reply);
void PEXConvertReplyGetDefinedIndices(PEXClientContext *context, const uint8_t *request, uint8_t *reply);
void PEXConvertReplyGetTableEntry(PEXClientContext *context, const uint8_t *request, uint8_t *reply);
void PEXConvertReplyGetTableEntries(PEXClientContext *context, const uint8_t *request, uint8_t *reply);
void PEXConvertReplyGetPipelineContext(PEXClientContext *context, const uint8_t *request, uint8_t *reply);
void PEXConvertReplyGetNameSet(PEXClientContext *context, const uint8_t *request, uint8_t *reply);
void PEXConvertReplyQueryFont(PEXClientContext *context, const uint8_t *request, uint8_t *reply);
void PEXConvertReplyListFonts(PEXClientContext *context, const uint8_t *request, uint8_t *reply);
void PEXConvertReplyListFontsWithInfo(PEXClientContext *context, const uint8_t *request, uint8_t *reply);
void PEXConvertReplyQueryTextExtents(PEXClientContext *context, const uint8_t *request, uint8_t *reply);
void PEXConvertReplyMatchRendererTargets(PEXClientContext *context, const uint8_t *request, uint8_t *reply);

// Structures and structure networks.
int PEXHandleCreateStructure(PEXClientContext *context, uint8_t *request);
int PEXHandleCopyStructure(PEXClientContext *context, uint8_t *request);
int PEXHandleDestroyStructures(PEXClientContext *context, uint8_t *request);
int PEXHandleGetStructureInfo(PEXClientContext *context, uint8_t *request);
int PEXHandleGetElementInfo(PEXClientContext *context, uint8_t *request);
int PEXHandleGetStructuresInNetwork(PEXClientContext *context, uint8_t *request);
int PEXHandleGetAncestors(PEXClientContext *context, uint8_t *request);
int PEXHandleGetDescendants(PEXClientContext *context, uint8_t *request);
int PEXHandleFetchElements(PEXClientContext *context, uint8_t *request);
int PEXHandleSetEditingMode(PEXClientContext *context, uint8_t *request);
int PEXHandleSetElementPointer(PEXClientContext *context, uint8_t *request);
int PEXHandleSetElementPointerAtLabel(PEXClientContext *context, uint8_t *request);
int PEXHandleElementSearch(PEXClientContext *context, uint8_t *request);
// When a command fails, PEXOutputCommandFailure sends the error event itself and returns the
// request's result. Returning that value unchanged keeps it the one error for the request; an
// error code returned on top would report a second.
int PEXHandleStoreElements(PEXClientContext *context, uint8_t *request);
int PEXHandleDeleteElements(PEXClientContext *context, uint8_t *request);
int PEXHandleDeleteElementsToLabel(PEXClientContext *context, uint8_t *request);
int PEXHandleDeleteBetweenLabels(PEXClientContext *context, uint8_t *request);
int PEXHandleCopyElements(PEXClientContext *context, uint8_t *request);
int PEXHandleChangeStructureRefs(PEXClientContext *context, uint8_t *request);
// Sizes worked out from a client's 32-bit count need 64-bit arithmetic, as in the output-command
// walks. 0x40000000 items of 4 bytes would wrap to 0 in 32 bits and pass a length test.
int PEXConvertDestroyStructures(PEXClientContext *context, uint8_t *request);
int PEXConvertElementSearch(PEXClientContext *context, uint8_t *request);
// PEXConvertRequestOCList converts as it goes, so when it returns false the commands before the
// failing one are already in the server's form. The list cannot be walked a second time from the
// start, or those would be swapped back.
int PEXConvertStoreElements(PEXClientContext *context, uint8_t *request);
void PEXConvertReplyGetStructureInfo(PEXClientContext *context, const uint8_t *request, uint8_t *reply);
void PEXConvertReplyGetElementInfo(PEXClientContext *context, const uint8_t *request, uint8_t *reply);
void PEXConvertReplyGetStructuresInNetwork(PEXClientContext *context, const uint8_t *request, uint8_t *reply);
void PEXConvertReplyGetRelatives(PEXClientContext *context, const uint8_t *request, uint8_t *reply);
// PEXConvertReplyOCList reads each command's type and length in the server's form and swaps that
// header last, so the list must reach it with its headers unconverted, and the count passed to it
// must be the unswapped one.
void PEXConvertReplyFetchElements(PEXClientContext *context, const uint8_t *request, uint8_t *reply);
void PEXConvertReplyElementSearch(PEXClientContext *context, const uint8_t *request, uint8_t *reply);

// PHIGS workstations and their views.
int PEXHandleCreatePhigsWks(PEXClientContext *context, uint8_t *request);
int PEXHandleFreePhigsWks(PEXClientContext *context, uint8_t *request);
int PEXHandleGetWksInfo(PEXClientContext *context, uint8_t *request);
int PEXHandleGetDynamics(PEXClientContext *context, uint8_t *request);
int PEXHandleGetViewRep(PEXClientContext *context, uint8_t *request);
int PEXHandleRedrawAllStructures(PEXClientContext *context, uint8_t *request);
int PEXHandleUpdateWorkstation(PEXClientContext *context, uint8_t *request);
int PEXHandleRedrawClipRegion(PEXClientContext *context, uint8_t *request);
int PEXHandleExecuteDeferredActions(PEXClientContext *context, uint8_t *request);
int PEXHandleSetViewPriority(PEXClientContext *context, uint8_t *request);
int PEXHandleSetDisplayUpdateMode(PEXClientContext *context, uint8_t *request);
int PEXHandleMapDCtoWC(PEXClientContext *context, uint8_t *request);
int PEXHandleMapWCtoDC(PEXClientContext *context, uint8_t *request);
int PEXHandleSetViewRep(PEXClientContext *context, uint8_t *request);
int PEXHandleSetWksWindow(PEXClientContext *context, uint8_t *request);
int PEXHandleSetWksViewport(PEXClientContext *context, uint8_t *request);
int PEXHandleSetHlhsrMode(PEXClientContext *context, uint8_t *request);
int PEXHandleSetWksBufferMode(PEXClientContext *context, uint8_t *request);
int PEXHandlePostStructure(PEXClientContext *context, uint8_t *request);
int PEXHandleUnpostStructure(PEXClientContext *context, uint8_t *request);
int PEXHandleUnpostAllStructures(PEXClientContext *context, uint8_t *request);
int PEXHandleGetWksPostings(PEXClientContext *context, uint8_t *request);
int PEXConvertRedrawClipRegion(PEXClientContext *context, uint8_t *request);
int PEXConvertMapDCtoWC(PEXClientContext *context, uint8_t *request);
int PEXConvertMapWCtoDC(PEXClientContext *context, uint8_t *request);
int PEXConvertSetViewRep(PEXClientContext *context, uint8_t *request);
// Suits a reply with nothing to convert after its header. If such a reply gains a 16-bit, 32-bit
// or float field, its row needs another converter, or the field reaches the client in the server's
// form.
void PEXConvertReplyHeaderOnly(PEXClientContext *context, const uint8_t *request, uint8_t *reply);
void PEXConvertReplyGetWksInfo(PEXClientContext *context, const uint8_t *request, uint8_t *reply);
void PEXConvertReplyGetViewRep(PEXClientContext *context, const uint8_t *request, uint8_t *reply);
void PEXConvertReplyMapDCtoWC(PEXClientContext *context, const uint8_t *request, uint8_t *reply);
void PEXConvertReplyMapWCtoDC(PEXClientContext *context, const uint8_t *request, uint8_t *reply);
void PEXConvertReplyGetWksPostings(PEXClientContext *context, const uint8_t *request, uint8_t *reply);

// Pick devices and pick measures.
int PEXHandleGetPickDevice(PEXClientContext *context, uint8_t *request);
int PEXHandleChangePickDevice(PEXClientContext *context, uint8_t *request);
int PEXHandleCreatePickMeasure(PEXClientContext *context, uint8_t *request);
int PEXHandleFreePickMeasure(PEXClientContext *context, uint8_t *request);
int PEXHandleGetPickMeasure(PEXClientContext *context, uint8_t *request);
int PEXHandleUpdatePickMeasure(PEXClientContext *context, uint8_t *request);
int PEXConvertChangePickDevice(PEXClientContext *context, uint8_t *request);
int PEXConvertUpdatePickMeasure(PEXClientContext *context, uint8_t *request);
void PEXConvertReplyGetPickDevice(PEXClientContext *context, const uint8_t *request, uint8_t *reply);
// The header is converted along with the data, so the number of bytes to send has to be worked out
// beforehand: a 32-bit length of 2 reads as 0x02000000 once swapped.
void PEXConvertReplyGetPickMeasure(PEXClientContext *context, const uint8_t *request, uint8_t *reply);
