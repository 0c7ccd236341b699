// The 3-D extension's start-up and close-down for each server generation:
// its resource types, the shared reply buffer, the default font "Roman_M"
// (without which nothing is registered), the registration as "X3D-PEX"
// with one event and 15 errors, and the event's swapper.
#include <string>

#include "allocator.h"
#include "builtin_extensions.h"
#include "diagnostics.h"
#include "dispatch.h"
#include "ext/pex/dd/extension_info.h"
#include "ext/pex/dd/lookup_table.h"
#include "ext/pex/dd/name_set.h"
#include "ext/pex/dd/pex_font.h"
#include "ext/pex/dd/pick_measure.h"
#include "ext/pex/dd/pipeline_context.h"
#include "ext/pex/dd/renderer.h"
#include "ext/pex/dd/search_context.h"
#include "ext/pex/dd/structure_network.h"
#include "ext/pex/dd/workstation.h"
#include "ext/pex/fonts/font_files.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/reply_buffer.h"
#include "extension.h"

PEXExtensionState PEX;

namespace {

constexpr char DefaultFontName[] = "Roman_M";

struct ResourceTypeRow {
  ResourceType PEXExtensionState::*type;
  ResourceDeleteProc deleteProc;
};

// In the order the types are taken; the resource class comes between the
// client context and the workstations' drawable lists.
constexpr ResourceTypeRow ResourceTypes[] = {
    {&PEXExtensionState::structureType, ddDeleteStructureResource},
    {&PEXExtensionState::searchContextType, PEXDeleteSearchContextResource},
    {&PEXExtensionState::rendererType, PEXDeleteRendererResource},
    {&PEXExtensionState::pickMeasureType, ddDeletePickMeasureResource},
    {&PEXExtensionState::phigsWksType, PEXDeletePhigsWksResource},
    {&PEXExtensionState::pipelineContextType, PEXDeletePipelineContextResource},
    {&PEXExtensionState::nameSetType, ddDeleteNameSetResource},
    {&PEXExtensionState::lookupTableType, ddDeleteLookupTableResource},
    {&PEXExtensionState::fontType, ddDeletePEXFontResource},
    {&PEXExtensionState::clientContextType, PEXDeleteClientContextResource},
};

bool MakeResourceTypes() {
  bool made = true;
  for (const ResourceTypeRow &row : ResourceTypes) made = (PEX.*row.type = AllocResourceType(row.deleteProc)) && made;
  PEX.resourceClass = AllocResourceClass();
  PEX.wksDrawableListType = AllocResourceType(PEXDeleteWksDrawableListResource);
  return made && PEX.resourceClass && PEX.wksDrawableListType;
}

void ReleaseDefaultFont() {
  ddPEXFont *font = PEX.defaultFont;
  if (!font) return;
  PEX.defaultFont = nullptr;  // so that its delete procedure frees it
  ReleaseResource(font->id, 0);
}

// Step 4 to 6 of start-up: the default font as a resource of the server
// client; false (with the message printed and nothing left) on failure.
bool MakeDefaultFont() {
  auto *font = static_cast<ddPEXFont *>(ServerAllocZeroed(sizeof(ddPEXFont)));
  if (!font) {
    PrintError("PEXExtensionInit: Memory error--could not allocate default PEX font");
    return false;
  }
  font->openCount = 1;
  font->id = FakeClientID(0);
  PEX.defaultFont = font;
  if (ddOpenPEXFont(sizeof DefaultFontName - 1, DefaultFontName, font)) {
    std::string message = std::string("PEXExtensionInit: Couldn't open default PEX font file ") + " " + DefaultFontName;
    PrintError("%s", message.c_str());
    ServerFree(font);
    PEX.defaultFont = nullptr;
    return false;
  }
  if (!AddResource(font->id, PEX.fontType, font)) {
    // The delete procedure left the default font alone.
    PrintError("PEXExtensionInit: Couldn't add default PEX font resource.");
    ddFreePEXFont(font);
    PEX.defaultFont = nullptr;
    return false;
  }
  return true;
}

void FreeReplyBuffer() {
  PEXFreeReplyBuffer(PEX.replyBuffer);
  PEX.replyBuffer = nullptr;
}

}  // namespace

void PEXExtensionInit() {
  PEX = {};
  if (!MakeResourceTypes()) {
    PrintError("PEXExtensionInit: Could not create PEX resource types");
    return;
  }
  if (!(PEX.replyBuffer = PEXAllocReplyBuffer())) {
    PrintError("PEXExtensionInit: failed to alloc buffer\n");
    return;
  }
  if (ddPEXInit()) {
    PrintError("PEXExtensionInit: Couldn't init ddPEX!");
    FreeReplyBuffer();
    return;
  }
  if (!MakeDefaultFont()) {
    FreeReplyBuffer();
    return;
  }
  ExtensionRecord *extension =
      RegisterExtension("X3D-PEX", 1, PEXErrorCount, PEXDispatch, PEXDispatch, PEXCloseDown, RequestMinorByte);
  if (!extension) {
    PrintError("PEXExtensionInit: AddExtensions failed\n");
    ReleaseDefaultFont();
    FreeReplyBuffer();
    return;
  }
  PEX.majorOpcode = extension->majorOpcode;
  PEX.errorBase = extension->firstError;
  PEX.eventBase = extension->firstEvent;
  PEX.registered = true;
  EventByteSwappers[PEX.eventBase] = PEXSwapEvent;
}

void PEXCloseDown(ExtensionRecord *) {
  ReleaseDefaultFont();
  ddPEXReset();
  miForgetCachedFontInfos();
  FreeReplyBuffer();
  PEX.registered = false;
}
