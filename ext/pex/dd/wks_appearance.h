// The per-(structure, workstation) counts of where structures appear,
// moved as postings and ExecuteStructure links come and go.  Adding fails
// with BadAlloc, changing nothing, when memory runs out, when a count would
// pass ddMaxPathCount or when the network is too deep to walk.
#pragma once
#include <cstdint>

#include "ext/pex/dd/structure.h"

uint64_t ddAppearancePaths(const ddStructure *structure, ddPhigsWks *workstation);
// A posting of structure to the workstation: every structure below it
// gains the paths from it.
int ddAddPosting(ddStructureHandle *structure, ddPhigsWks *workstation);
void ddRemovePosting(ddStructureHandle *structure, ddPhigsWks *workstation);
// A new link parent -> child: the child and everything below it gain the
// ways the workstations reach the parent, times the paths from the child.
int ddAddLinkAppearance(ddStructureHandle *parent, ddStructureHandle *child);
void ddRemoveLinkAppearance(ddStructureHandle *parent, ddStructureHandle *child);
void ddFreeAppearance(ddWksAppearance *list);
