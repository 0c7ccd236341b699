// The depth-cue table: six slots of mode, front and back planes and
// scalings (each within 0 to 1, in either order) and the colour; entry 0
// predefined with depth cueing off.
#include <initializer_list>

#include "ext/pex/dd/resource_users.h"
#include "ext/pex/dd/wire_fields.h"
#include "ext/pex/mi/lut/lut_entries.h"
#include "ext/pex/mi/lut/lut_format.h"
#include "x_protocol.h"

namespace {

miDepthCueEntry DefaultRecord, HandedOut;

void InitDefaults() {
  DefaultRecord = {};
  DefaultRecord.frontPlane = 1.0f;
  DefaultRecord.backPlane = 0.0f;
  DefaultRecord.frontScaling = 1.0f;
  DefaultRecord.backScaling = 0.5f;
  DefaultRecord.depthCueColour.colourType = PEXColourIndexed;
  DefaultRecord.depthCueColour.value.index = 1;
}

void Read(ddWireReader &data, miDepthCueEntry *cue) {
  cue->depthCueMode = data.Card8();
  data.Skip(3);
  cue->frontPlane = data.Float();
  cue->backPlane = data.Float();
  cue->frontScaling = data.Float();
  cue->backScaling = data.Float();
  data.Colour(&cue->depthCueColour);
}

bool Unit(float v) { return v >= 0 && v <= 1; }

int Validate(const miDepthCueEntry &cue) {
  bool good = cue.depthCueMode <= 1 && Unit(cue.frontPlane) && Unit(cue.backPlane) && Unit(cue.frontScaling) &&
              Unit(cue.backScaling);
  return good ? miCheckColour(cue.depthCueColour) : ErrorBadValue;
}

int Check(ddLookupTable *, ddWireReader *data) {
  miDepthCueEntry cue = {};
  Read(*data, &cue);
  return miCheckRead(*data, data->ok() ? Validate(cue) : 0);
}

int Store(ddLookupTable *, ddWireReader *data, void *entry) {
  Read(*data, static_cast<miDepthCueEntry *>(entry));
  return ErrorSuccess;
}

int Write(ddLookupTable *, uint16_t, const void *entry, ddWireWriter *reply) {
  auto *cue = static_cast<const miDepthCueEntry *>(entry);
  reply->Card8(cue->depthCueMode);
  reply->Pad(3);
  for (float v : {cue->frontPlane, cue->backPlane, cue->frontScaling, cue->backScaling}) reply->Float(v);
  reply->Colour(cue->depthCueColour);
  return reply->ok() ? ErrorSuccess : ErrorBadAlloc;
}

}  // namespace

const miLutFormat miDepthCueFormat = {
    .type = PEXDepthCueLUT,
    .entrySize = sizeof(miDepthCueEntry),
    .startIndex = 0,
    .defaultIndex = 0,
    .numDefinable = 6,
    .numPredefined = 1,
    .predefinedMin = 0,
    .predefinedMax = 0,
    .contentsBit = 0x800000,
    .workstationCode = 19,
    .checkEntry = Check,
    .storeEntry = Store,
    .writeEntry = Write,
    .initDefaults = InitDefaults,
    .defaultRecord = &DefaultRecord,
    .handedOut = &HandedOut,
    .predefinedData = nullptr,
    .copyEntry = nullptr,
    .releaseEntry = nullptr,
};
