// The depth-cue table: six slots of mode, front and back planes and
// scalings (each within 0 to 1, in either order) and the colour; entry 0
// predefined with depth cueing off.
#include <initializer_list>

#include "ext/pex/dd/resource_users.h"
#include "ext/pex/dd/wire_fields.h"
#include "ext/pex/mi/lut/lut_entries.h"
#include "ext/pex/mi/lut/lut_entry_procs.h"
#include "ext/pex/mi/lut/lut_format.h"
#include "x_protocol.h"

namespace {

// Converts depth-cue entries between wire form and records, and fills the row through which the
// common table procedures reach them. The templates wrap the DepthCue traits: a check reads into a
// scratch record and validates it, and a store reads the bytes into the slot without validating
// again. InitDefaults has to run before a table is made, because the predefined entry is copied
// from DefaultRecord.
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

// A NaN fails the comparisons, so it is refused just as 1.5 or -0.1 is.
bool Unit(float v) { return v >= 0 && v <= 1; }

struct DepthCue {
  using Data = miDepthCueEntry;
  static void Read(ddWireReader &data, Data *cue) {
    cue->depthCueMode = data.Card8();
    // The mode byte and these three make four, matching Pad(3) in Write.
    data.Skip(3);
    cue->frontPlane = data.Float();
    cue->backPlane = data.Float();
    cue->frontScaling = data.Float();
    cue->backScaling = data.Float();
    data.Colour(&cue->depthCueColour);
  }
  static int Validate(const Data &cue) {
    bool good = cue.depthCueMode <= 1 && Unit(cue.frontPlane) && Unit(cue.backPlane) && Unit(cue.frontScaling) &&
                Unit(cue.backScaling);
    // The colour is looked at only when the numbers pass, so an entry bad in both ways gives
    // BadValue.
    return good ? miCheckColour(cue.depthCueColour) : ErrorBadValue;
  }
  static void Write(ddWireWriter &reply, const Data &cue) {
    reply.Card8(cue.depthCueMode);
    reply.Pad(3);
    for (float v : {cue.frontPlane, cue.backPlane, cue.frontScaling, cue.backScaling}) reply.Float(v);
    reply.Colour(cue.depthCueColour);
  }
};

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
    .checkEntry = miLutCheckEntry<DepthCue>,
    .storeEntry = miLutStoreEntry<DepthCue>,
    .writeEntry = miLutWriteEntry<DepthCue>,
    .initDefaults = InitDefaults,
    .defaultRecord = &DefaultRecord,
    .handedOut = &HandedOut,
    .predefinedData = nullptr,
    .copyEntry = nullptr,
    .releaseEntry = nullptr,
};
