// The image extension's resources that hold data between photoflo runs:
// ColorList (colormap cells a run allocated), LUT, Photomap and ROI (strip
// lists a run stored), their delete procedures and lookups, and the rule by
// which an element that held one during a run lets it go.  A record
// outlives its destruction while a run still holds it (refCount 2).
#pragma once
#include <cstdint>

#include "ext/xie/protocol/photoflo.h"
#include "ext/xie/xie_list.h"
#include "resource.h"

struct ClientRecord;
struct ColormapRecord;

struct ColorList {
  uint32_t id;
  uint32_t refCount;
  ClientRecord *owner;  // the client the cells were allocated for; cleared when it goes
  uint32_t colormapId;
  ColormapRecord *colormap;
  uint32_t cellCount;
  uint32_t *cells;
};

struct LUTBand {
  uint8_t bandOrder;
  uint32_t length;
  uint32_t levels;
};

struct LUT {
  uint32_t id;
  uint32_t refCount;
  uint8_t bandCount;  // 0: empty
  LUTBand bands[3];
  XieLink strips[3];
};

enum PhotomapDataClass : uint8_t { PhotomapSingleBand = 1, PhotomapTripleBand = 2 };
enum PhotomapDataType : uint8_t { PhotomapConstrained = 1, PhotomapUnconstrained = 2 };

struct Photomap {
  uint32_t id;
  uint32_t refCount;
  uint16_t decodeTechnique;
  uint16_t decodeParamsLength;  // bytes
  void *decodeParams;
  void *extraData;    // left by the export that filled it
  uint8_t dataClass;  // PhotomapDataClass, 0 while empty
  uint8_t bandCount;  // 0: not populated; 1 also for a triple-band image stored interleaved
  uint8_t dataType;   // PhotomapDataType
  BandFormat formats[3];
  XieLink strips[3];
};

struct ROI {
  uint32_t id;
  uint32_t refCount;
  XieLink strips;
};

// A photospace holds immediate photoflos for the length of their one run.
struct Photospace {
  uint32_t id;
  uint32_t floCount;
  XieLink flos;
};

int XieDeleteColorList(void *value, ResourceId id);
int XieDeleteLUT(void *value, ResourceId id);
int XieDeletePhotomap(void *value, ResourceId id);
int XieDeleteROI(void *value, ResourceId id);

// The list, emptied first when its colormap was freed or its ID now names
// another colormap.
ColorList *XieLookupColorList(uint32_t id);
// Gives the cells back to `colormap` (when given and the owner is still
// there) and empties the list.
void XiePurgeColorListCells(ColorList *list, ColormapRecord *colormap);
// Every ColorList forgets a client that goes.
void XieColorListsForgetClient(ClientRecord *client);

// The end of an element's use of a resource it held during a run: a
// reference is dropped while the resource still exists; when only the run's
// reference is left (it was destroyed meanwhile) the record itself is
// deleted, never through its ID, which may name a new resource by now.
// `held` is cleared either way.
template <typename Resource>
void XieReleaseHeldResource(Resource *&held, ResourceDeleteProc deleteProc) {
  if (!held) return;
  if (held->refCount >= 2)
    held->refCount--;
  else
    deleteProc(held, held->id);
  held = nullptr;
}
