// Running output commands and stored elements through a renderer: each
// immediate command becomes a temporary element for its execute-table
// procedure and stored elements run in place (while the renderer picks,
// both go to its pick walk instead); AccumulateState runs the attribute
// elements that lead along a path of structures; and the check that a path
// follows the network.
#include "ext/pex/dd/renderer.h"
#include "ext/pex/dd/renderer_picking.h"
#include "ext/pex/dd/structure_network.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/mi/dd_context.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_wire.h"
#include "x_protocol.h"

namespace {

constexpr uint16_t LastAttributeType = 74;

bool IsPrimitive(uint16_t type) { return type >= miOCMarker && type <= miOCGdp2D; }
bool IsStandard(uint16_t type) { return type >= 1 && type < miOCTypeCount; }

bool Visible(const ddRenderer *renderer) { return renderer->ddContext->stateTop->visible; }

// Runs the type's execute-table procedure; results are not reported.
void Execute(ddRenderer *renderer, ddElement *element) {
  if (ddExecuteProc procedure = renderer->executeTable[element->elementType]) procedure(renderer, element);
}

// One immediate command; false with the error that stops the request.
bool RenderCommand(ddRenderer *renderer, const uint8_t *command, int *error) {
  uint16_t type = PEXLoad16(command);
  if (IsPrimitive(type) && !Visible(renderer)) return true;
  if (type & miOCProprietaryBit) {
    ddCountPathElement(renderer);
    return true;
  }
  const miOCProcs *procs = IsStandard(type) ? miOCProcsFor(type) : nullptr;
  ddElement *element = nullptr;
  int parsed = procs ? procs->parse(command, &element) : miMalformed;
  if (parsed) {
    *error = parsed == ErrorBadAlloc ? ErrorBadAlloc : PEXErrorCode(PEXOutputCommandError);
    return false;
  }
  element->elementType = type;
  element->elementSize = PEXLoad16(command + 2);
  ddCountPathElement(renderer);
  Execute(renderer, element);
  procs->destroy(element);
  return true;
}

// The structure and offset of a path entry of either list type.
template <typename Entry>
bool FollowsTheNetwork(const PEXTypedList *path) {
  const Entry *entries = PEXTypedListItems<Entry>(path);
  ddStructureHandle *expected = path->count ? entries[0].structure : nullptr;
  for (uint32_t i = 0; i < path->count; i++) {
    ddStructure *s = entries[i].structure->pStruct;
    if (entries[i].structure != expected || entries[i].offset > s->numElements) return false;
    if (i + 1 == path->count) break;
    const ddElement *e = ddElementAt(s, entries[i].offset);
    if (entries[i].offset == 0 || e->elementType != miOCExecuteStructure) return false;
    expected = ddExecutedStructure(e);
  }
  return true;
}

}  // namespace

ddRenderFailure ddRenderOutputCommands(ddRenderer *renderer, const uint8_t *commands, uint32_t count) {
  if (renderer->state == ddRendererState::Idle) return {};
  if (int error = ddApplyRendererChanges(renderer)) return {error, 0, 0};
  if (renderer->state == ddRendererState::Picking) return ddPickOutputCommands(renderer, commands, count);
  const uint8_t *command = commands;
  for (uint32_t i = 0; i < count; i++) {
    int error = ErrorSuccess;
    if (!RenderCommand(renderer, command, &error)) return {error, PEXLoad16(command), i};
    command += 4 * uint64_t(PEXLoad16(command + 2));
  }
  return {};
}

ddRenderFailure ddRenderElements(ddRenderer *renderer, ddStructureHandle *structure, uint32_t from, uint32_t to) {
  if (renderer->state == ddRendererState::Idle || from > to) return {};
  if (int error = ddApplyRendererChanges(renderer)) return {error, 0, 0};
  if (renderer->state == ddRendererState::Picking) return ddPickElements(renderer, structure, from, to);
  ddElement *e = ddElementAt(structure->pStruct, from);
  for (uint32_t n = from; n <= to; n++, e = e->next) {
    uint16_t type = e->elementType;
    if (IsPrimitive(type) && !Visible(renderer)) continue;
    if (type & miOCProprietaryBit) continue;  // slot 0: nothing to run
    if (!IsStandard(type)) return {PEXErrorCode(PEXOutputCommandError), type, n - from};
    Execute(renderer, e);
  }
  return {};
}

int ddAccumulateState(ddRenderer *renderer, const PEXTypedList *path) {
  if (renderer->state == ddRendererState::Idle) return ErrorSuccess;
  if (int error = ddApplyRendererChanges(renderer)) return error;
  const ddElementRef *entries = PEXTypedListItems<ddElementRef>(path);
  for (uint32_t i = 0; i < path->count; i++) {
    ddStructure *s = entries[i].structure->pStruct;
    ddElement *e = s->zeroElement->next;
    for (uint32_t n = 1; n <= entries[i].offset && n <= s->numElements; n++, e = e->next)
      if (e->elementType >= 1 && e->elementType <= LastAttributeType) Execute(renderer, e);
  }
  return ErrorSuccess;
}

int ddValidateStructurePath(const PEXTypedList *path) {
  bool follows = path->type == PEXListPickPath ? FollowsTheNetwork<ddPickPathEntry>(path)
                                                 : FollowsTheNetwork<ddElementRef>(path);
  return follows ? ErrorSuccess : PEXErrorCode(PEXPathError);
}

void ddGetRendererDynamics(const ddRenderer *renderer, uint32_t *tables, uint32_t *namesets, uint32_t *attributes) {
  *tables = renderer->tablesDynamics;
  *namesets = renderer->namesetsDynamics;
  *attributes = renderer->attrsDynamics;
}
