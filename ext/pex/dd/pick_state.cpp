// Making and freeing a pick state, and the counted references of the pick
// paths it and the renderer keep.
#include "ext/pex/dd/pick_state.h"

#include <initializer_list>

#include "allocator.h"
#include "ext/pex/dd/name_set.h"
#include "ext/pex/dd/resource_users.h"
#include "ext/pex/dd/structure_network.h"
#include "ext/pex/dd/typed_list.h"

ddPickState *ddCreatePickState() {
  auto *state = static_cast<ddPickState *>(ServerAllocZeroed(sizeof(ddPickState)));
  if (!state) return nullptr;
  // The zeroed allocation already gives status 0, null filters and no workstation; unset is -1, so
  // it needs an explicit store.
  state->devType = PEXPickUnset;
  if (!(state->path = PEXTypedListCreate(PEXListPickPath))) {
    ServerFree(state);
    return nullptr;
  }
  return state;
}

void ddFreePickState(ddPickState *state) {
  if (!state) return;
  ddFreePickPath(state->path);
  // The state's own address is passed as the user of both filter references, so they are dropped
  // before the state is freed.
  for (ddNameSetHandle *set : {state->incl, state->excl})
    if (set) ddUpdateNameSetRefs(set, state, PEXRefPickCounted, true);
  ServerFree(state);
}

void ddHoldPickPath(const PEXTypedList *path, bool release) {
  for (uint32_t i = 0; i < path->count; i++)
    ddUpdateStructureRefs(PEXTypedListItems<ddPickPathEntry>(path)[i].structure, nullptr, ddRefPickPath, release);
}

void ddFreePickPath(PEXTypedList *path) {
  if (!path) return;
  // The references go first, since the structures to drop are read from the path's own entries.
  ddHoldPickPath(path, true);
  PEXTypedListFree(path);
}
