// The reflection model: a surface colour lit by the lights of the light
// state in world coordinates (ambient, directional, point and spot lights;
// ambient, diffuse and specular reflection), and the eye point the
// specular term looks from.  Every result is a finite colour, whatever the
// light entries and coefficients hold.
#include <cmath>
#include <cstring>

#include "ext/pex/dd/lookup_table.h"
#include "ext/pex/dd/renderer.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/mi/colour_conversion.h"
#include "ext/pex/mi/lighting.h"
#include "ext/pex/mi/lut/lut_entries.h"
#include "x_protocol.h"

namespace {

constexpr uint16_t ViewTable = 9, LightTable = 10;
constexpr float DirectionLimit = 1e-30f;

float Dot(const float *a, const float *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Normalise(float v[3]) {
  float length = std::sqrt(Dot(v, v));
  if (length != 0 && std::isfinite(length))
    for (int i = 0; i < 3; i++) v[i] /= length;
}

// A coefficient or a power of a cosine: within [0, 1], NaN as 0.
float Unit(float v) { return v >= 0 ? (v <= 1 ? v : 1) : 0; }

// 1 / (c1 + c2 d), or no attenuation when that has no finite value.
float Attenuation(const miLightEntry &light, float d) {
  float a = 1.0f / (light.attenuation1 + light.attenuation2 * d);
  return std::isfinite(a) ? a : 1.0f;
}

// The unit vector from the point towards the eye.
void ViewingVector(const miDDContext *context, const float *p, float v[3]) {
  const float *eye = context->eyePoint;
  for (int i = 0; i < 3; i++) v[i] = std::fabs(eye[3]) < DirectionLimit ? eye[i] : eye[i] - p[i];
  Normalise(v);
}

struct Contribution {
  float diffuse;    // f: the factor of kd L S
  float specular;   // the factor of the specular term (a, or a s)
  float reflected[3];
  bool lit;
};

Contribution Directed(const miLightEntry &light, const float *p, const float *n) {
  Contribution c = {};
  float l[3];
  if (light.lightType == PEXLightWcsVector) {
    float g = Dot(light.direction, n);
    if (!(-g > 0)) return c;
    c.diffuse = -g, c.specular = 1;
    for (int i = 0; i < 3; i++) c.reflected[i] = light.direction[i] - 2 * g * n[i];
  } else {
    for (int i = 0; i < 3; i++) l[i] = light.point[i] - p[i];
    float d = std::sqrt(Dot(l, l));
    if (d != 0) Normalise(l);
    float s = 1;
    if (light.lightType == PEXLightWcsSpot) {
      float e = -Dot(light.direction, l);
      if (!(double(e) > light.cosSpreadAngle)) return c;
      s = Unit(std::pow(e, light.concentration));
    }
    float t = Dot(l, n);
    if (!(t > 0)) return c;
    float a = Attenuation(light, d);
    c.diffuse = t * a * s, c.specular = a * s;
    for (int i = 0; i < 3; i++) c.reflected[i] = 2 * t * n[i] - l[i];
  }
  Normalise(c.reflected);
  c.lit = true;
  return c;
}

}  // namespace

PEXInversion miUpdateEyePoint(ddRenderer *renderer, miDDContext *context) {
  context->flags &= ~miLightingStale;
  void *entry = nullptr;
  uint16_t status;
  PEXInversion inversion = PEXInversion::Inverted;
  if (ddLutEntryForRender(ViewTable, renderer->lut[ViewTable], context->stateTop->attrs->viewIndex, &status, &entry) ==
          ErrorSuccess &&
      entry) {
    auto *view = static_cast<miViewEntry *>(entry);
    if (!view->inverseValid) {
      PEXMatrixCopy(view->viewComposite, view->inverseComposite);
      inversion = PEXMatrixInvert(view->inverseComposite);
      // A singular view has no eye position: it is not cached, so the
      // entry is tried again once it changes.
      view->inverseValid = inversion == PEXInversion::Inverted;
    }
    PEXMatrixCopy(view->inverseComposite, context->lightMatrix2);
  } else {
    PEXMatrixIdentity(context->lightMatrix2);
  }
  float *eye = context->eyePoint;
  for (int r = 0; r < 4; r++) eye[r] = context->lightMatrix2[r][2];
  if (inversion == PEXInversion::Singular) {
    // The view's direction of projection, towards +z.
    eye[0] = 0, eye[1] = 0, eye[2] = 1, eye[3] = 0;
  }
  if (std::fabs(eye[3]) < DirectionLimit) Normalise(eye);
  return inversion;
}

int miApplyLighting(ddRenderer *renderer, miDDContext *context, const float *point, const float *surface,
                    const float *normal, float *out) {
  const ddPipelineAttributes *attrs = context->stateTop->attrs;
  const PEXTypedList *state = attrs->lightState;
  if (!state || state->count == 0) {
    std::memcpy(out, surface, 12);
    return ErrorSuccess;
  }
  const miRenderAttrs &a = *context->renderAttrs;
  const int16_t model = a.reflModel;
  const float ka = Unit(a.reflAttr.ambient), kd = Unit(a.reflAttr.diffuse), ks = Unit(a.reflAttr.specular);
  const float *sp = a.reflAttr.specularColour.value.components;
  float k[3] = {0, 0, 0};
  const uint16_t *indices = PEXTypedListItems<uint16_t>(state);
  for (uint32_t i = 0; i < state->count; i++) {
    void *entry = nullptr;
    uint16_t status;
    if (int error = ddLutEntryForRender(LightTable, renderer->lut[LightTable], indices[i], &status, &entry))
      return error;
    const auto &light = *static_cast<const miLightEntry *>(entry);
    ddColourSpecifier colour;
    if (int error = miConvertColour(renderer, light.lightColour, attrs->rdrColourModel, &colour)) return error;
    const float *l = colour.value.components;
    if (light.lightType == PEXLightAmbient) {
      for (int c = 0; c < 3; c++) k[c] += ka * l[c] * surface[c];
      continue;
    }
    if (model != 3 && model != 4) continue;
    Contribution c = Directed(light, point, normal);
    if (!c.lit) continue;
    if (model == 4) {
      if (context->flags & miLightingStale) miUpdateEyePoint(renderer, context);
      float v[3];
      ViewingVector(context, point, v);
      float r = Dot(c.reflected, v);
      if (r > 0) {
        float power = Unit(std::pow(Unit(r), a.reflAttr.specularConc)) * ks * c.specular;
        for (int j = 0; j < 3; j++) k[j] += power * l[j] * sp[j];
      }
    }
    for (int j = 0; j < 3; j++) k[j] += c.diffuse * kd * l[j] * surface[j];
  }
  for (int c = 0; c < 3; c++) out[c] = std::isfinite(k[c]) ? k[c] : 0;
  return ErrorSuccess;
}
