// The light table: sixteen slots of light sources (type, direction,
// position, concentration, spread angle, attenuation, colour), with the
// cosine of a spot light's spread made on every store; light 1 predefined
// as white ambient light.
#include <cmath>
#include <initializer_list>
#include <numbers>

#include "ext/pex/dd/resource_users.h"
#include "ext/pex/dd/wire_fields.h"
#include "ext/pex/mi/lut/lut_entries.h"
#include "ext/pex/mi/lut/lut_entry_procs.h"
#include "ext/pex/mi/lut/lut_format.h"
#include "x_protocol.h"

namespace {

// Converts light entries between wire form and records, and supplies the row the common procedures
// use for the light table. Validate sees a scratch record during the check; the store then reads
// into the slot itself and runs Derive, so the cosine follows the angle just stored. The reply
// carries the angle and not the cosine.
miLightEntry DefaultRecord, HandedOut;

void InitDefaults() {
  // The predefined light is copied from this record without passing through Derive, so the zeroing
  // also supplies its cosine of 0.
  DefaultRecord = {};
  DefaultRecord.lightType = PEXLightAmbient;
  DefaultRecord.lightColour.colourType = PEXColourRgbFloat;
  for (float &c : DefaultRecord.lightColour.value.components) c = 1.0f;
}

struct Light {
  using Data = miLightEntry;
  static void Read(ddWireReader &data, Data *light) {
    light->lightType = data.Int16();
    data.Skip(2);
    data.Floats(light->direction, 3);
    data.Floats(light->point, 3);
    light->concentration = data.Float();
    light->spreadAngle = data.Float();
    light->attenuation1 = data.Float();
    light->attenuation2 = data.Float();
    data.Colour(&light->lightColour);
  }
  static int Validate(const Data &light) {
    if (light.lightType < PEXLightAmbient || light.lightType > PEXLightWcsSpot) return ErrorBadValue;
    // The limit is pi rounded to float, slightly above the double value: a client sending pi as a
    // float would be refused if compared with the double.
    bool spreadKnown = light.spreadAngle >= 0 && light.spreadAngle <= float(std::numbers::pi);
    // Other light types may carry any angle, which is stored and returned unchanged.
    if (light.lightType == PEXLightWcsSpot && !spreadKnown) return ErrorBadValue;
    return miCheckColour(light.lightColour);
  }
  static void Derive(Data *light) {
    // Writing 0 for other types clears the cosine of a spot light that held the slot before. A
    // spread of pi/3 gives about 0.5.
    light->cosSpreadAngle = light->lightType == PEXLightWcsSpot ? std::cos(double(light->spreadAngle)) : 0.0;
  }
  static void Write(ddWireWriter &reply, const Data &light) {
    reply.Card16(uint16_t(light.lightType));
    reply.Pad(2);
    reply.Floats(light.direction, 3);
    reply.Floats(light.point, 3);
    for (float v : {light.concentration, light.spreadAngle, light.attenuation1, light.attenuation2}) reply.Float(v);
    reply.Colour(light.lightColour);
  }
};

}  // namespace

const miLutFormat miLightFormat = {
    .type = PEXLightLUT,
    .entrySize = sizeof(miLightEntry),
    .startIndex = 1,
    .defaultIndex = 1,
    .numDefinable = 16,
    .numPredefined = 1,
    .predefinedMin = 1,
    .predefinedMax = 1,
    .contentsBit = 0x1000000,
    .workstationCode = 18,
    .checkEntry = miLutCheckEntry<Light>,
    .storeEntry = miLutStoreEntry<Light>,
    .writeEntry = miLutWriteEntry<Light>,
    .initDefaults = InitDefaults,
    .defaultRecord = &DefaultRecord,
    .handedOut = &HandedOut,
    .predefinedData = nullptr,
    .copyEntry = nullptr,
    .releaseEntry = nullptr,
};
