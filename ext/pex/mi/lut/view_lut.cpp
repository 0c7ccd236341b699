// The view table: six slots of clip flags, NPC clip limits, orientation and
// mapping matrices, with the composite of the two made on every store;
// view 0 predefined (all clipping on, the unit cube, identity matrices).
#include "ext/pex/dd/matrix.h"
#include "ext/pex/dd/resource_users.h"
#include "ext/pex/dd/wire_fields.h"
#include "ext/pex/mi/lut/lut_entries.h"
#include "ext/pex/mi/lut/lut_entry_procs.h"
#include "ext/pex/mi/lut/lut_format.h"
#include "x_protocol.h"

namespace {

miViewEntry DefaultRecord, HandedOut;

void InitDefaults() {
  DefaultRecord = {};
  DefaultRecord.clipFlags = PEXClipXY | PEXClipBack | PEXClipFront;
  for (int i = 3; i < 6; i++) DefaultRecord.clipLimits[i] = 1.0f;
  PEXMatrixIdentity(DefaultRecord.orientation);
  PEXMatrixIdentity(DefaultRecord.mapping);
  PEXMatrixIdentity(DefaultRecord.viewComposite);
  PEXMatrixIdentity(DefaultRecord.inverseComposite);
  DefaultRecord.inverseValid = 0;
}

// 0 <= min < max <= 1 in x and y; z may be flat (min == max).
bool Inside(float low, float high, bool flatAllowed) {
  return low >= 0 && high <= 1 && (low < high || (flatAllowed && low == high));
}

struct View {
  using Data = miViewEntry;
  static void Read(ddWireReader &data, Data *view) {
    view->clipFlags = data.Card16();
    data.Skip(2);
    data.Floats(view->clipLimits, 6);
    data.Floats(&view->orientation[0][0], 16);
    data.Floats(&view->mapping[0][0], 16);
  }
  static int Validate(const Data &view) {
    const float *l = view.clipLimits;
    bool good = Inside(l[0], l[3], false) && Inside(l[1], l[4], false) && Inside(l[2], l[5], true);
    return good ? ErrorSuccess : ErrorBadValue;
  }
  static void Derive(Data *view) {
    PEXMatrixMultiply(view->viewComposite, view->orientation, view->mapping);
    view->inverseValid = 0;
  }
  static void Write(ddWireWriter &reply, const Data &view) {
    reply.Card16(view.clipFlags);
    reply.Pad(2);
    reply.Floats(view.clipLimits, 6);
    reply.Floats(&view.orientation[0][0], 16);
    reply.Floats(&view.mapping[0][0], 16);
  }
};

}  // namespace

const miLutFormat miViewFormat = {
    .type = PEXViewLUT,
    .entrySize = sizeof(miViewEntry),
    .startIndex = 0,
    .defaultIndex = 0,
    .numDefinable = 6,
    .numPredefined = 1,
    .predefinedMin = 0,
    .predefinedMax = 0,
    .contentsBit = 0x200000,
    .workstationCode = 0,
    .checkEntry = miLutCheckEntry<View>,
    .storeEntry = miLutStoreEntry<View>,
    .writeEntry = miLutWriteEntry<View>,
    .initDefaults = InitDefaults,
    .defaultRecord = &DefaultRecord,
    .handedOut = &HandedOut,
    .predefinedData = nullptr,
    .copyEntry = nullptr,
    .releaseEntry = nullptr,
};
