// The pick state: what a renderer's pick handle (and, with the same
// layout, a pick measure) keeps of a pick: the device type and aperture,
// whether something was picked and the path to it, and the pick filters.
// A renderer's pick state is its own: it is no resource and goes with the
// renderer.
#pragma once
#include <cstdint>

struct PEXTypedList;
struct ddNameSetHandle;

enum ddPickDeviceType : int16_t { PEXPickUnset = -1, PEXPickDCHitBox = 1, PEXPickNPCHitVolume = 2 };

struct ddDCHitBox {
  int16_t x, y;
  float distance;
};
struct ddNPCHitVolume {
  float min[3], max[3];
};
union ddPickAperture {
  ddDCHitBox dcHitBox;
  ddNPCHitVolume npcHitVolume;
};

struct ddPickState {
  void *wks;  // the workstation of a pick measure; none for a renderer
  int16_t devType;
  uint16_t status;    // 0 nothing picked, 1 picked
  PEXTypedList *path; // ddPickPathEntry records counting their structures, made on demand
  uint16_t pathOrder; // 0 top first
  ddNameSetHandle *incl, *excl;  // counted references (pick kind), or none
  uint8_t flag;
  ddPickAperture aperture;
  uint32_t final;
};

struct ddPickHandle {
  uint32_t id;  // 0: a renderer's own handle, reachable by no id
  ddPickState *state;
};

// A pick state with an empty path and nothing picked; null when memory
// runs out.
ddPickState *ddCreatePickState();
// Frees the path and drops the filters' references; null is ignored.
void ddFreePickState(ddPickState *state);

// A pick path (ddPickPathEntry) takes or (release) drops a counted
// reference on the structure of each entry: a path that outlives a request
// keeps what it names readable after a DestroyStructures.
void ddHoldPickPath(const PEXTypedList *path, bool release);
// Drops the path's references and frees it; null is ignored.
void ddFreePickPath(PEXTypedList *path);
