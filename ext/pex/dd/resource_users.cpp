// Sending change notices to the users in referrer lists: renderers are
// marked for their next rendering, workstations are told through their
// renderer and their update rules.  Lists are read, never changed, here.
#include "ext/pex/dd/resource_users.h"

#include "ext/pex/dd/renderer.h"
#include "ext/pex/dd/typed_list.h"

ddUserProcs ddUsers = {
    .markTablesChanged = ddMarkRendererTables,
    .markNameSetChanged = ddMarkRendererNameSet,
    .workstationRenderer = nullptr,
    .wksResourceChanged = nullptr,
    .nameSetChanged = nullptr,
    .dropPipelineContext = ddDropPipelineContext,
};

namespace {

template <typename Visit>
void EachUser(const PEXTypedList *list, Visit visit) {
  if (!list) return;
  void **users = PEXTypedListItems<void *>(list);
  for (uint32_t i = 0; i < list->count; i++) visit(users[i]);
}

void MarkTables(void *renderer, uint32_t bits) {
  if (renderer && ddUsers.markTablesChanged) ddUsers.markTablesChanged(static_cast<ddRenderer *>(renderer), bits);
}

void MarkNameSet(void *renderer, const ddNameSetHandle *set) {
  if (renderer && ddUsers.markNameSetChanged) ddUsers.markNameSetChanged(static_cast<ddRenderer *>(renderer), set);
}

void *RendererOf(void *workstation) {
  return ddUsers.workstationRenderer ? ddUsers.workstationRenderer(workstation) : nullptr;
}

}  // namespace

void ddTellTableUsers(PEXTypedList *rendRefs, PEXTypedList *wksRefs, uint32_t contentsBit, int workstationCode) {
  EachUser(rendRefs, [&](void *renderer) { MarkTables(renderer, contentsBit); });
  EachUser(wksRefs, [&](void *workstation) { MarkTables(RendererOf(workstation), contentsBit); });
  if (workstationCode != NoWorkstationCode && wksRefs && wksRefs->count && ddUsers.wksResourceChanged)
    ddUsers.wksResourceChanged(workstationCode, wksRefs);
}

void ddTellNameSetUsers(ddNameSetHandle *set, PEXTypedList *rendRefs, PEXTypedList *wksRefs) {
  EachUser(wksRefs, [&](void *workstation) { MarkNameSet(RendererOf(workstation), set); });
  EachUser(rendRefs, [&](void *renderer) { MarkNameSet(renderer, set); });
  if (ddUsers.nameSetChanged) ddUsers.nameSetChanged(set);
}

void ddDropPipelineContextUsers(const PEXTypedList *rendRefs, uint32_t pipelineContextId) {
  if (!rendRefs || rendRefs->count == 0 || !ddUsers.dropPipelineContext) return;
  auto drop = [&](void *renderer) {
    ddUsers.dropPipelineContext(static_cast<ddRenderer *>(renderer), pipelineContextId);
  };
  PEXTypedList *snapshot = PEXTypedListCreate(PEXListReferrers);
  if (snapshot && PEXTypedListCopy(rendRefs, snapshot) == 0) {
    EachUser(snapshot, drop);
    PEXTypedListFree(snapshot);
    return;
  }
  PEXTypedListFree(snapshot);
  // Without memory for a copy: drop the last user while each drop takes
  // one out, so no renderer keeps the context and none is visited twice.
  for (uint32_t count = rendRefs->count; count > 0 && rendRefs->count == count; count--)
    drop(PEXTypedListItems<void *>(rendRefs)[count - 1]);
}
