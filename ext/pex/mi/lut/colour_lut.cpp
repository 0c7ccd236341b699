// The colour table: 256 slots of colour specifiers (Indexed or RgbFloat),
// eight predefined colours at 0 to 7, white as the default.
#include "ext/pex/dd/resource_users.h"
#include "ext/pex/dd/wire_fields.h"
#include "ext/pex/mi/lut/lut_entries.h"
#include "ext/pex/mi/lut/lut_format.h"
#include "x_protocol.h"

namespace {

constexpr float Predefined[8][3] = {{0, 0, 0}, {1, 1, 1}, {1, 0, 0}, {0, 1, 0},
                                    {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}};

miColourEntry DefaultRecord, HandedOut;
miColourEntry PredefinedRecords[8];

ddColourSpecifier RgbFloat(const float (&rgb)[3]) {
  ddColourSpecifier colour = {};
  colour.colourType = PEXColourRgbFloat;
  for (int i = 0; i < 3; i++) colour.value.components[i] = rgb[i];
  return colour;
}

void InitDefaults() {
  for (int i = 0; i < 8; i++) PredefinedRecords[i].colour = RgbFloat(Predefined[i]);
  DefaultRecord = PredefinedRecords[1];
}

const void *PredefinedData(uint16_t index) { return &PredefinedRecords[index]; }

int Check(ddLookupTable *, ddWireReader *data) {
  ddColourSpecifier colour;
  data->Colour(&colour);
  return miCheckRead(*data, miCheckColour(colour));
}

int Store(ddLookupTable *, ddWireReader *data, void *entry) {
  data->Colour(&static_cast<miColourEntry *>(entry)->colour);
  return ErrorSuccess;
}

int Write(ddLookupTable *, uint16_t, const void *entry, ddWireWriter *reply) {
  reply->Colour(static_cast<const miColourEntry *>(entry)->colour);
  return reply->ok() ? ErrorSuccess : ErrorBadAlloc;
}

}  // namespace

const miLutFormat miColourFormat = {
    .type = PEXColourLUT,
    .entrySize = sizeof(miColourEntry),
    .startIndex = 0,
    .defaultIndex = 1,
    .numDefinable = 256,
    .numPredefined = 8,
    .predefinedMin = 0,
    .predefinedMax = 7,
    .contentsBit = 0x400000,
    .workstationCode = 6,
    .checkEntry = Check,
    .storeEntry = Store,
    .writeEntry = Write,
    .initDefaults = InitDefaults,
    .defaultRecord = &DefaultRecord,
    .handedOut = &HandedOut,
    .predefinedData = PredefinedData,
    .copyEntry = nullptr,
    .releaseEntry = nullptr,
};
