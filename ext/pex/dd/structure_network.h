// Structure networks: the links ExecuteStructure elements make between
// structures, the workstations a structure is posted to and appears on,
// counted references, the checks that keep a network acyclic and within
// its depth, the network queries and the deletion of a structure.
#pragma once
#include <cstdint>

#include "ext/pex/dd/structure.h"

struct PEXReplyBuffer;

// No path through a network holds more structures than this: a store, copy
// or change that would make one longer is refused, so traversal and every
// walk stay within a bounded depth.
constexpr uint32_t ddMaxNetworkDepth = 1024;
// The most ways one workstation may reach one structure.
constexpr uint64_t ddMaxPathCount = UINT32_MAX;
// The most steps a path query (ancestors, descendants) may take, and the
// most paths it may answer.
constexpr uint64_t ddMaxPathSteps = uint64_t(1) << 20;
constexpr uint32_t ddMaxPaths = 1u << 16;

// What the workstations give the store, filled at start-up; empty slots
// (as in tests of the store alone) post through ddUpdateStructureRefs and
// tell no one of a change.
struct ddWorkstationHooks {
  // Posts and unposts through the workstation, which calls
  // ddUpdateStructureRefs(kind 0) itself.
  int (*post)(ddPhigsWks *workstation, ddStructureHandle *structure, float priority);
  int (*unpost)(ddPhigsWks *workstation, ddStructureHandle *structure);
  float (*priority)(ddPhigsWks *workstation, ddStructureHandle *structure);
  // The workstations the structure is posted to or appears on redraw as
  // their update mode says.
  void (*structureChanged)(int reason, ddStructureHandle *structure);
  // A resource the workstations of the list use went away.
  void (*resourceChanged)(int reason, PEXTypedList *workstations);
};

// The structure store's state of one server generation.
struct ddStructureStoreState {
  uint64_t walk;  // the mark of the latest walk
  ddWorkstationHooks workstations;
};
extern ddStructureStoreState ddStructureStore;

// Reference kinds of ddUpdateStructureRefs.
enum ddRefKind : int {
  ddRefWorkstation = 0,  // value: the workstation posting or unposting
  ddRefParent = 2,       // value: the parent's handle
  ddRefChild = 3,        // value: the child's handle
  ddRefCounted = 4,
  ddRefPickPath = 5,
};
int ddUpdateStructureRefs(ddStructureHandle *structure, void *value, int kind, bool remove);

// Walks every structure reachable from start (start included) along its
// children or its parents, each once, without memory of its own.  The
// structures are chained through walkNext from the returned first one,
// carrying the walk's mark: in discovery order (Preorder), or so that each
// comes before everything it reaches (Topological, start first).  Null
// when a path ran deeper than ddMaxNetworkDepth.
enum class ddWalkDirection : uint8_t { Children, Parents };
enum class ddWalkOrder : uint8_t { Preorder, Topological };
ddStructureHandle *ddWalkNetwork(ddStructureHandle *start, ddWalkDirection direction, ddWalkOrder order);
inline bool ddWalkedLast(const ddStructureHandle *h) { return h->pStruct->walkMark == ddStructureStore.walk; }

// 0 when parent may execute child: BadMatch when the link would close a
// cycle, BadAlloc when it would make a path longer than ddMaxNetworkDepth.
int ddCheckNewLink(ddStructureHandle *parent, ddStructureHandle *child);

// The ExecuteStructure element procedures.
int ddCreateExecuteStructureElement(ddStructureHandle *structure, const uint8_t *command, ddElement **element);
void ddDestroyExecuteStructureElement(ddStructureHandle *structure, ddElement *element);
int ddCopyExecuteStructureElement(ddElement *element, ddStructureHandle *destination, ddElement **copy);
int ddReplaceExecuteStructureElement(ddStructureHandle *structure, ddElement *element, const uint8_t *command);
void ddInquireExecuteStructureElement(const ddElement *element, uint8_t *destination);
// The structure an ExecuteStructure element executes.
ddStructureHandle *ddExecutedStructure(const ddElement *element);

// The next ExecuteStructure element at or after `from` that executes child
// (any child when null).
bool ddFindExecuteStructure(ddStructure *parent, uint32_t from, ddStructureHandle *child, uint32_t *position);

// Network queries, written into the reply buffer as their replies carry
// them; 0 or BadAlloc.
int ddGetStructuresInNetwork(ddStructureHandle *structure, uint16_t which, PEXReplyBuffer *reply, uint32_t *count);
enum class ddPathOrder : uint16_t { TopFirst = 0, BottomFirst = 1 };
int ddGetAncestors(ddStructureHandle *structure, uint16_t pathOrder, uint32_t pathDepth, PEXReplyBuffer *reply,
                   uint32_t *numPaths);
int ddGetDescendants(ddStructureHandle *structure, uint16_t pathOrder, uint32_t pathDepth, PEXReplyBuffer *reply,
                     uint32_t *numPaths);
int ddChangeStructureRefs(ddStructureHandle *oldStructure, ddStructureHandle *newStructure);

// The delete procedure of the structure resource type.
int ddDeleteStructureResource(void *value, uint32_t id);
void ddRemoveStructureLinks(ddStructureHandle *structure);
