// The SHAPE extension's start-up and its request table: the resource types
// of the selections, the registration with one event, and the dispatch of
// the nine requests in both byte orders.
#include "allocator.h"
#include "builtin_extensions.h"
#include "dispatch.h"
#include "ext/extension_requests.h"
#include "ext/shape.h"
#include "extension.h"

ShapeState Shape;

namespace {

// By minor opcode; the fields are those after the request header.
const ExtensionRequest ShapeRequests[] = {
    {shapeQueryVersion, "", TrailingValues::None, nullptr},
    {shapeRectangles, "bbbblss", TrailingValues::Card16, nullptr},
    {shapeMask, "bbbblssl", TrailingValues::None, nullptr},
    {shapeCombine, "bbbblssl", TrailingValues::None, nullptr},
    {shapeOffset, "bbbblss", TrailingValues::None, nullptr},
    {shapeQueryExtents, "l", TrailingValues::None, nullptr},
    {shapeSelectInput, "lb", TrailingValues::None, nullptr},
    {shapeInputSelected, "l", TrailingValues::None, nullptr},
    {shapeGetRectangles, "lb", TrailingValues::None, nullptr},
};

int shapeDispatch(ClientRecord *client) { return DispatchExtensionRequest(client, ShapeRequests); }
int shapeDispatchSwapped(ClientRecord *client) { return DispatchSwappedExtensionRequest(client, ShapeRequests); }
void shapeCloseDown(ExtensionRecord *) {}

}  // namespace

void shapeInit() {
  Shape.clientType = AllocResourceType(shapeFreeClientSelection);
  Shape.eventType = AllocResourceType(shapeFreeWindowSelections);
  if (!Shape.clientType || !Shape.eventType) return;
  ExtensionRecord *extension =
      RegisterExtension("SHAPE", 1, 0, shapeDispatch, shapeDispatchSwapped, shapeCloseDown, RequestMinorByte);
  if (!extension) return;
  Shape.majorOpcode = extension->majorOpcode;
  Shape.eventBase = extension->firstEvent;
  EventByteSwappers[Shape.eventBase] = shapeSwapNotify;
}
