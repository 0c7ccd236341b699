// Making and freeing a pick state.
#include "ext/pex/dd/pick_state.h"

#include <initializer_list>

#include "allocator.h"
#include "ext/pex/dd/name_set.h"
#include "ext/pex/dd/resource_users.h"
#include "ext/pex/dd/typed_list.h"

ddPickState *ddCreatePickState() {
  auto *state = static_cast<ddPickState *>(ServerAllocZeroed(sizeof(ddPickState)));
  if (!state) return nullptr;
  state->devType = PEXPickUnset;
  if (!(state->path = PEXTypedListCreate(PEXListPickPath))) {
    ServerFree(state);
    return nullptr;
  }
  return state;
}

void ddFreePickState(ddPickState *state) {
  if (!state) return;
  PEXTypedListFree(state->path);
  for (ddNameSetHandle *set : {state->incl, state->excl})
    if (set) ddUpdateNameSetRefs(set, state, PEXRefPickCounted, true);
  ServerFree(state);
}
