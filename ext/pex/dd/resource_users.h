// The renderers and PHIGS workstations that use shared lookup tables, name
// sets and pipeline contexts, as those resources see them: the referrer
// kinds of the reference bookkeeping, and the notices a change sends to
// every user in a referrer list.  The renderer and workstation subsystems
// supply what a notice does to their records.
#pragma once
#include <cstdint>

struct ddRenderer;
struct ddNameSetHandle;
struct PEXTypedList;

// Who takes or drops a reference (the kind argument of the bookkeeping
// entry points).
enum ddReferrerKind : int {
  PEXRefWorkstation = 0,
  PEXRefParent = 2,
  PEXRefChild = 3,
  PEXRefCounted = 4,
  PEXRefPickCounted = 5,
  PEXRefRenderer = 9,
  PEXRefPipelineContext = 10,
};

// What a notice does to a user.  Referrer lists hold renderer records
// (ddRenderer) and workstation handles; an empty slot means no user of that
// kind can exist.
struct ddUserProcs {
  // The renderer's tablesChanges gets the bits.
  void (*markTablesChanged)(ddRenderer *renderer, uint32_t bits);
  // The renderer's namesetsChanges gets the bit of the filters it uses the
  // set as.
  void (*markNameSetChanged)(ddRenderer *renderer, const ddNameSetHandle *set);
  // The renderer a workstation draws with.
  ddRenderer *(*workstationRenderer)(void *workstation);
  // The workstations of the list redraw or defer by their update mode; the
  // result is not reported to the client that made the change.
  int (*wksResourceChanged)(int code, PEXTypedList *workstations);
  // The workstations whose renderers filter with the set.
  int (*nameSetChanged)(ddNameSetHandle *set);
  // The renderer forgets its pipeline context (it renders with the
  // defaults from then on) and leaves the context's referrer list.
  void (*dropPipelineContext)(ddRenderer *renderer, uint32_t pipelineContextId);
};
// The renderer slots are the renderers'; the workstations fill
// workstationRenderer, wksResourceChanged and nameSetChanged at start-up.
extern ddUserProcs ddUsers;

// Workstation codes a table change passes on; NoWorkstationCode tells the
// workstations nothing.
constexpr int NoWorkstationCode = -1;

// A table's contents changed: every renderer of rendRefs and the renderer
// of every workstation of wksRefs gets the bit, then the workstations are
// told with the code.
void ddTellTableUsers(PEXTypedList *rendRefs, PEXTypedList *wksRefs, uint32_t contentsBit, int workstationCode);
// A name set's contents changed: its renderers and the renderers of its
// workstations mark it, then the workstations that filter with it are told.
void ddTellNameSetUsers(ddNameSetHandle *set, PEXTypedList *rendRefs, PEXTypedList *wksRefs);
// Every renderer of the list drops the pipeline context; the list is read
// from a copy, since each drop takes its renderer out of the list.
void ddDropPipelineContextUsers(const PEXTypedList *rendRefs, uint32_t pipelineContextId);
