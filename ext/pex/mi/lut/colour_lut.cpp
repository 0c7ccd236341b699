// The colour table: 256 slots of colour specifiers (Indexed or RgbFloat),
// eight predefined colours at 0 to 7, white as the default.
#include "ext/pex/dd/resource_users.h"
#include "ext/pex/dd/wire_fields.h"
#include "ext/pex/mi/lut/lut_entries.h"
#include "ext/pex/mi/lut/lut_entry_procs.h"
#include "ext/pex/mi/lut/lut_format.h"
#include "x_protocol.h"

namespace {

// The row number is the table index, so reordering rows changes which colour an index names; row 1
// also supplies the default.
constexpr float Predefined[8][3] = {{0, 0, 0}, {1, 1, 1}, {1, 0, 0}, {0, 1, 0},
                                    {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}};

miColourEntry DefaultRecord, HandedOut;
miColourEntry PredefinedRecords[8];

// Taking a reference to an array of exactly three floats makes the compiler refuse a row of
// another length.
ddColourSpecifier RgbFloat(const float (&rgb)[3]) {
  ddColourSpecifier colour = {};
  colour.colourType = PEXColourRgbFloat;
  for (int i = 0; i < 3; i++) colour.value.components[i] = rgb[i];
  return colour;
}

// The predefined records must be filled before the default is copied from record 1, or the default
// would stay zeroed.
void InitDefaults() {
  for (int i = 0; i < 8; i++) PredefinedRecords[i].colour = RgbFloat(Predefined[i]);
  DefaultRecord = PredefinedRecords[1];
}

// The index is used directly, so it must lie between 0 and 7, the range the format gives as
// predefinedMin and predefinedMax.
const void *PredefinedData(uint16_t index) { return &PredefinedRecords[index]; }

struct Colour {
  using Data = miColourEntry;
  static void Read(ddWireReader &data, Data *entry) { data.Colour(&entry->colour); }
  // An entry is just one colour specifier, so the shared colour check decides alone whether it is
  // accepted.
  static int Validate(const Data &entry) { return miCheckColour(entry.colour); }
  static void Write(ddWireWriter &reply, const Data &entry) { reply.Colour(entry.colour); }
};

}  // namespace

// The default index 1 has to agree with the record that InitDefaults copies into DefaultRecord.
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
    .checkEntry = miLutCheckEntry<Colour>,
    .storeEntry = miLutStoreEntry<Colour>,
    .writeEntry = miLutWriteEntry<Colour>,
    .initDefaults = InitDefaults,
    .defaultRecord = &DefaultRecord,
    .handedOut = &HandedOut,
    .predefinedData = PredefinedData,
    .copyEntry = nullptr,
    .releaseEntry = nullptr,
};
