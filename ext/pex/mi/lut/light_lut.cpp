// The light table: sixteen slots of light sources (type, direction,
// position, concentration, spread angle, attenuation, colour), with the
// cosine of a spot light's spread made on every store; light 1 predefined
// as white ambient light.
#include <initializer_list>
#include <cmath>
#include <numbers>

#include "ext/pex/dd/resource_users.h"
#include "ext/pex/dd/wire_fields.h"
#include "ext/pex/mi/lut/lut_entries.h"
#include "ext/pex/mi/lut/lut_format.h"
#include "x_protocol.h"

namespace {

miLightEntry DefaultRecord, HandedOut;

void InitDefaults() {
  DefaultRecord = {};
  DefaultRecord.lightType = PEXLightAmbient;
  DefaultRecord.lightColour.colourType = PEXColourRgbFloat;
  for (float &c : DefaultRecord.lightColour.value.components) c = 1.0f;
}

void Read(ddWireReader &data, miLightEntry *light) {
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

int Validate(const miLightEntry &light) {
  if (light.lightType < PEXLightAmbient || light.lightType > PEXLightWcsSpot) return ErrorBadValue;
  bool spreadKnown = light.spreadAngle >= 0 && light.spreadAngle <= float(std::numbers::pi);
  if (light.lightType == PEXLightWcsSpot && !spreadKnown) return ErrorBadValue;
  return miCheckColour(light.lightColour);
}

int Check(ddLookupTable *, ddWireReader *data) {
  miLightEntry light = {};
  Read(*data, &light);
  return miCheckRead(*data, data->ok() ? Validate(light) : 0);
}

int Store(ddLookupTable *, ddWireReader *data, void *entry) {
  auto *light = static_cast<miLightEntry *>(entry);
  Read(*data, light);
  light->cosSpreadAngle = light->lightType == PEXLightWcsSpot ? std::cos(double(light->spreadAngle)) : 0.0;
  return ErrorSuccess;
}

int Write(ddLookupTable *, uint16_t, const void *entry, ddWireWriter *reply) {
  auto *light = static_cast<const miLightEntry *>(entry);
  reply->Card16(uint16_t(light->lightType));
  reply->Pad(2);
  reply->Floats(light->direction, 3);
  reply->Floats(light->point, 3);
  for (float v : {light->concentration, light->spreadAngle, light->attenuation1, light->attenuation2}) reply->Float(v);
  reply->Colour(light->lightColour);
  return reply->ok() ? ErrorSuccess : ErrorBadAlloc;
}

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
