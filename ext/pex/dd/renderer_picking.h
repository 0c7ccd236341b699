// Picking through a renderer: the pick set-up and tear-down of a renderer's
// rendering context (pick column, pick tests, aperture in NPC), the
// one-shot walks of PickOne and PickAll, immediate picking through scratch
// structures, and the answers of the end of a pick.  Pick paths name their
// structures with counted references, so a structure destroyed while a
// path names it is never read after it is gone.
#pragma once
#include <cstdint>

#include "ext/pex/dd/pick_state.h"
#include "ext/pex/dd/renderer.h"

struct PEXReplyBuffer;
struct PEXTypedList;

// The renderer's pickMode: a one-shot pick inside one request, between a
// BeginPick* and its EndPick*, and while immediate commands are walked.
enum ddPickMode : uint16_t { ddPickOneShot = 1, ddPickImmediate = 2, ddPickWalkingImmediate = 3 };

// A pick record of a request: the device type and its aperture (two words
// for a DC hit box, six floats for an NPC hit volume, nothing for others).
struct ddPickRecord {
  int16_t devType;
  ddPickAperture aperture;
};

// The renderer's pick state takes the pick start path (as its path), the
// renderer's pick filters and the record.  0, or BadAlloc with the pick
// state as it was.
int ddBeginPickOneOrAll(ddRenderer *renderer, const ddPickRecord &record);
// The renderer picks with the handle's state from its next element on: the
// aperture and filters in the rendering context, the pick column and the
// pick tests in place, a fresh traversal state whose transforms end in NPC.
// 0 or an error of the state reset.
int ddBeginPick(ddRenderer *renderer, ddPickHandle *handle);
// Back to idle rendering; a renderer of CreateRenderer also drops its hits
// and the scratch structures of immediate picking.
void ddEndPick(ddRenderer *renderer);

// The pick-one answer: the path found (12 bytes an entry) appended to the
// reply; the pick state's path and filter references go.  0 or BadAlloc.
int ddEndPickOne(ddRenderer *renderer, PEXReplyBuffer *reply, uint32_t *count, uint16_t *status,
                 uint8_t *betterPick);
// The pick-all answer: the header's counts and every hit path, each taken
// out of the hits; a full one-shot pick leaves its last hit as the start
// path of the next.  0 or BadAlloc.
int ddEndPickAll(ddRenderer *renderer, PEXReplyBuffer *reply);

// PickOne's walk of the renderer's pickStructure; 0 or BadAlloc.
int ddPickStructureNetwork(ddRenderer *renderer);
// PickAll's walk from just after the renderer's pick start path; 0, the
// Path error (a missing or broken start path) or BadAlloc.
int ddPickFromStartPath(ddRenderer *renderer);
// Whether a pick path (ddPickPathEntry) follows the network; an empty path
// does.  0 or the Path error.
int ddValidatePickStartPath(const PEXTypedList *path);

// Immediate picking, while the renderer picks between BeginPick* and
// EndPick*: a structure level opened and closed, output commands and
// stored elements walked through the pick procedures.
int ddPickBeginStructure(ddRenderer *renderer, uint32_t structureId);
void ddPickEndStructure(ddRenderer *renderer);
ddRenderFailure ddPickOutputCommands(ddRenderer *renderer, const uint8_t *commands, uint32_t count);
ddRenderFailure ddPickElements(ddRenderer *renderer, ddStructureHandle *structure, uint32_t from, uint32_t to);
