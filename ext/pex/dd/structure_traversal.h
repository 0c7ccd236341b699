// The walk of a structure network for a renderer: a range of a structure's
// elements through the renderer's execute table, descending into the
// structures ExecuteStructure elements name, while drawing, picking or
// searching; skipping to a pick or search start path; recording pick hits
// and found paths.
#pragma once
#include <cstdint>

struct ddPickHandle;
struct ddRenderer;
struct ddSearchContext;
struct ddStructureHandle;

// One ExecuteStructure now open while picking, innermost first.
struct ddPathNode {
  ddStructureHandle *structure;
  uint32_t offset;  // the element's position, offsetBase included
  uint32_t pickId;
  ddPathNode *next;
};

enum class ddTraversalMode : uint32_t { Execute = 0, Stop = 1, SkipToPickStart = 2, SkipToSearchStart = 3 };

struct ddTraversalState {
  ddTraversalMode mode;
  uint32_t pickId;
  uint32_t offsetBase;  // added to the outermost level's positions in pick paths
  const void *pickCursor;    // the entry of the pick start path to match next
  const void *searchCursor;  // the entry of the search start path to match next
  uint16_t depth;
  ddPathNode *pathChain;
  // BadAlloc when a hit or found path could not be recorded (the hit is
  // dropped); the request that walked reports it.
  int error;
};

// Deeper than this the walk does not follow ExecuteStructure elements (the
// store keeps networks shallower; the 16-bit depth never wraps).
constexpr uint16_t ddMaxTraversalDepth = 1024;

// Runs elements first..last of the structure; 0.
int ddTraverseStructure(ddRenderer *renderer, ddStructureHandle *structure, uint32_t first, uint32_t last,
                        ddPickHandle *pick, ddSearchContext *search, ddTraversalState *state);
// Whether an ExecuteStructure met while skipping to a start path is followed.
bool ddPickStartPathStep(ddRenderer *renderer, ddTraversalState *state, ddStructureHandle *structure,
                         uint16_t depth, uint32_t position);
bool ddSearchStartPathStep(ddSearchContext *search, ddTraversalState *state, ddStructureHandle *structure,
                           uint16_t depth, uint32_t position);
// The rendering context's pick hit (cleared) and search status.
uint16_t ddTakePickHit(ddRenderer *renderer);
uint16_t ddGetSearchStatus(ddRenderer *renderer);
// A hit of a pick-all: the chain from the hit element as a new path of the
// renderer's hits, unless the hits are full.  0, BadAlloc, or the result of
// sending MaxHitsReached.
int ddRecordPickHit(ddRenderer *renderer, uint16_t depth, const ddPathNode *hit);
