// The five bundle tables (line, marker, text, interior, edge): 20 slots
// each, entry 1 predefined with the default data.  An entry keeps the
// values as set and the values realized from them: enumerated values
// outside what this server reports for their type become its default.
#include <initializer_list>

#include "ext/pex/dd/extension_info.h"
#include "ext/pex/dd/resource_users.h"
#include "ext/pex/dd/wire_fields.h"
#include "ext/pex/mi/lut/lut_entries.h"
#include "ext/pex/mi/lut/lut_entry_procs.h"
#include "ext/pex/mi/lut/lut_format.h"
#include "x_protocol.h"

namespace {

// Enumerated types whose values a realized entry keeps.
enum EnumeratedType : uint16_t {
  // These numbers are the keys passed to PEXEnumeratedType, so they must agree with its numbering;
  // the gaps are types no bundle here realizes.
  MarkerTypes = 1,
  InteriorStyles = 3,
  LineTypes = 5,
  SurfaceEdgeTypes = 6,
  PolylineInterps = 8,
  CurveApproxMethods = 9,
  ReflectionModels = 10,
  SurfaceInterps = 11,
  SurfaceApproxMethods = 12,
};

// The value when it lies between the first and the last value reported
// for the type (values in between that are not listed are kept too).
int16_t Realized(int16_t value, uint16_t type, int16_t otherwise) {
  const PEXEnumType *known = PEXEnumeratedType(type);
  if (!known || known->count == 0) return otherwise;
  // The test reads only the first and last entries, so it relies on the values being listed in
  // ascending order. With 1 to 4 reported, 3 is kept and 5 or -1 gives the fallback; the int32_t
  // casts keep negative values comparable.
  bool inside = value >= int32_t(known->values[0].index) && value <= int32_t(known->values[known->count - 1].index);
  return inside ? value : otherwise;
}

// Clearing the specifier first leaves every field but the type and the index at zero.
ddColourSpecifier Indexed(uint16_t index) {
  ddColourSpecifier colour = {};
  colour.colourType = PEXColourIndexed;
  colour.value.index = index;
  return colour;
}

// Each bundle struct supplies the same set of members, which the templates further down call by
// name. Read and Write must take the fields in the same order and with the same padding, or a
// reply would not match the request that set the entry.
struct LineBundle {
  using Data = miLineBundleData;
  static constexpr uint16_t Type = PEXLineBundleLUT;
  static void Read(ddWireReader &r, Data *d) {
    d->lineType = r.Int16();
    d->polylineInterp = r.Int16();
    d->curveApprox.method = r.Int16();
    // The method takes two bytes, so two more are skipped to bring the tolerance to a four-byte
    // boundary.
    r.Skip(2);
    d->curveApprox.tolerance = r.Float();
    d->lineWidth = r.Float();
    r.Colour(&d->lineColour);
  }
  // Only the colour can make a line entry fail. An unknown line type is accepted and stored, then
  // replaced by 1 in the realized copy.
  static int Validate(const Data &d) { return miCheckColour(d.lineColour); }
  static void Realize(Data *d) {
    d->lineType = Realized(d->lineType, LineTypes, 1);
    d->polylineInterp = Realized(d->polylineInterp, PolylineInterps, 1);
    d->curveApprox.method = Realized(d->curveApprox.method, CurveApproxMethods, 1);
  }
  static void Write(ddWireWriter &w, const Data &d) {
    w.Card16(uint16_t(d.lineType));
    w.Card16(uint16_t(d.polylineInterp));
    w.Card16(uint16_t(d.curveApprox.method));
    w.Pad(2);
    w.Float(d.curveApprox.tolerance);
    w.Float(d.lineWidth);
    w.Colour(d.lineColour);
  }
  // The initializer is positional, so it depends on the member order of the data struct; the 0
  // after the curve method fills the padding before the tolerance 1.0.
  static Data Default() { return {1, 1, {1, 0, 1.0f}, 1.0f, Indexed(1)}; }
};

struct MarkerBundle {
  using Data = miMarkerBundleData;
  static constexpr uint16_t Type = PEXMarkerBundleLUT;
  static void Read(ddWireReader &r, Data *d) {
    d->markerType = r.Int16();
    r.Skip(2);
    d->markerScale = r.Float();
    r.Colour(&d->markerColour);
  }
  static int Validate(const Data &d) { return miCheckColour(d.markerColour); }
  // The fallback is 3, the same marker type that Default gives, where the other bundles fall back
  // to 1.
  static void Realize(Data *d) { d->markerType = Realized(d->markerType, MarkerTypes, 3); }
  static void Write(ddWireWriter &w, const Data &d) {
    w.Card16(uint16_t(d.markerType));
    w.Pad(2);
    w.Float(d.markerScale);
    w.Colour(d.markerColour);
  }
  static Data Default() { return {3, 0, 1.0f, Indexed(1)}; }
};

// The values are consecutive from 0, which lets Validate use StrokePrecision as the upper limit.
enum TextPrecision : uint16_t { StringPrecision = 0, CharPrecision = 1, StrokePrecision = 2 };

struct TextBundle {
  using Data = miTextBundleData;
  static constexpr uint16_t Type = PEXTextBundleLUT;
  static void Read(ddWireReader &r, Data *d) {
    d->textFontIndex = r.Card16();
    d->textPrecision = r.Card16();
    d->charExpansion = r.Float();
    d->charSpacing = r.Float();
    r.Colour(&d->textColour);
  }
  // Unlike the enumerated types, a precision above 2 is refused with ErrorBadValue instead of
  // being replaced. A bad colour is reported first.
  static int Validate(const Data &d) {
    if (int error = miCheckColour(d.textColour)) return error;
    return d.textPrecision > StrokePrecision ? ErrorBadValue : ErrorSuccess;
  }
  // An expansion of -1.5 is realized as 1.5, while the set values still hold -1.5. The precision
  // needs no step here because Validate has limited it.
  static void Realize(Data *d) {
    if (d->charExpansion < 0) d->charExpansion = -d->charExpansion;
  }
  static void Write(ddWireWriter &w, const Data &d) {
    w.Card16(d.textFontIndex);
    w.Card16(d.textPrecision);
    w.Float(d.charExpansion);
    w.Float(d.charSpacing);
    w.Colour(d.textColour);
  }
  static Data Default() { return {1, StringPrecision, 1.0f, 0.0f, Indexed(1)}; }
};

struct InteriorBundle {
  using Data = miInteriorBundleData;
  static constexpr uint16_t Type = PEXInteriorBundleLUT;
  static void Read(ddWireReader &r, Data *d) {
    // Eight 16-bit fields arrive in a row, four for the front face and then the same four for the
    // back face. The list in Write must keep this order.
    int16_t *shorts[] = {&d->intStyle,   &d->intStyleIndex,   &d->reflModel,   &d->surfInterp,
                         &d->bfIntStyle, &d->bfIntStyleIndex, &d->bfReflModel, &d->bfSurfInterp};
    for (int16_t *field : shorts) *field = r.Int16();
    d->surfApprox.method = r.Int16();
    r.Skip(2);
    d->surfApprox.uTolerance = r.Float();
    d->surfApprox.vTolerance = r.Float();
    r.Colour(&d->surfaceColour);
    r.Reflection(&d->reflAttr);
    r.Colour(&d->bfSurfaceColour);
    r.Reflection(&d->bfReflAttr);
  }
  // The surface and specular colours of both faces are checked in turn, and the first error found
  // is returned.
  static int Validate(const Data &d) {
    for (const ddColourSpecifier *c :
         {&d.surfaceColour, &d.reflAttr.specularColour, &d.bfSurfaceColour, &d.bfReflAttr.specularColour})
      if (int error = miCheckColour(*c)) return error;
    return ErrorSuccess;
  }
  // The two style indices are left as set; only the styles, models, interpolations and
  // approximation method are limited to reported values.
  static void Realize(Data *d) {
    d->intStyle = Realized(d->intStyle, InteriorStyles, 1);
    d->bfIntStyle = Realized(d->bfIntStyle, InteriorStyles, 1);
    d->reflModel = Realized(d->reflModel, ReflectionModels, 1);
    d->bfReflModel = Realized(d->bfReflModel, ReflectionModels, 1);
    d->surfInterp = Realized(d->surfInterp, SurfaceInterps, 1);
    d->bfSurfInterp = Realized(d->bfSurfInterp, SurfaceInterps, 1);
    d->surfApprox.method = Realized(d->surfApprox.method, SurfaceApproxMethods, 1);
  }
  static void Write(ddWireWriter &w, const Data &d) {
    for (int16_t v : {d.intStyle, d.intStyleIndex, d.reflModel, d.surfInterp, d.bfIntStyle, d.bfIntStyleIndex,
                      d.bfReflModel, d.bfSurfInterp})
      w.Card16(uint16_t(v));
    w.Card16(uint16_t(d.surfApprox.method));
    w.Pad(2);
    w.Float(d.surfApprox.uTolerance);
    w.Float(d.surfApprox.vTolerance);
    w.Colour(d.surfaceColour);
    w.Reflection(d.reflAttr);
    w.Colour(d.bfSurfaceColour);
    w.Reflection(d.bfReflAttr);
  }
  // The back face's colour and reflection are all zero, not copies of the
  // front face's.
  static Data Default() {
    // The first eight values are the style, style index, reflection model and interpolation of the
    // front face and then of the back face. The front reflection has ambient, diffuse and specular
    // at 1.
    return {1, 1, 1, 1, 1, 1, 1, 1, {1, 0, 1.0f, 1.0f}, Indexed(1), {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, Indexed(1)},
            Indexed(0), {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, Indexed(0)}};
  }
};

struct EdgeBundle {
  using Data = miEdgeBundleData;
  static constexpr uint16_t Type = PEXEdgeBundleLUT;
  static void Read(ddWireReader &r, Data *d) {
    d->surfaceEdgeFlag = r.Card8();
    r.Skip(1);
    d->edgeType = r.Int16();
    d->edgeWidth = r.Float();
    r.Colour(&d->edgeColour);
  }
  // The edge flag must be 0 or 1; a larger value gives ErrorBadValue.
  static int Validate(const Data &d) {
    if (int error = miCheckColour(d.edgeColour)) return error;
    return d.surfaceEdgeFlag > 1 ? ErrorBadValue : ErrorSuccess;
  }
  // The flag and width are realized as set, since only the edge type is an enumerated value.
  static void Realize(Data *d) { d->edgeType = Realized(d->edgeType, SurfaceEdgeTypes, 1); }
  static void Write(ddWireWriter &w, const Data &d) {
    w.Card8(d.surfaceEdgeFlag);
    w.Pad(1);
    w.Card16(uint16_t(d.edgeType));
    w.Float(d.edgeWidth);
    w.Colour(d.edgeColour);
  }
  static Data Default() { return {0, 0, 1, 1.0f, Indexed(1)}; }
};

// Each bundle type gets its own pair of records through its own instantiation, so the five tables
// never share one. The pair is static, with its addresses stored in the format.
template <typename Bundle>
struct Records {
  static inline miBundleEntry<typename Bundle::Data> defaults, handedOut;
};

// Both halves get the same data without passing through Realize, so Default should hold only
// values that need no replacement.
template <typename Bundle>
void InitDefaults() {
  Records<Bundle>::defaults.set = Records<Bundle>::defaults.realized = Bundle::Default();
}

// The set values are read first, then copied, and only the copy is adjusted, so a client can still
// ask for exactly what it sent. Nothing is validated here: that belongs to the checkEntry
// procedure of the same format.
template <typename Bundle>
int Store(ddLookupTable *, ddWireReader *data, void *entry) {
  auto *bundle = static_cast<miBundleEntry<typename Bundle::Data> *>(entry);
  Bundle::Read(*data, &bundle->set);
  bundle->realized = bundle->set;
  Bundle::Realize(&bundle->realized);
  return ErrorSuccess;
}

// Any value type other than PEXRealizedValue gets the values as set. The writer is asked once,
// after all fields, whether they were written, and a failure becomes ErrorBadAlloc.
template <typename Bundle>
int Write(ddLookupTable *, uint16_t valueType, const void *entry, ddWireWriter *reply) {
  auto *bundle = static_cast<const miBundleEntry<typename Bundle::Data> *>(entry);
  Bundle::Write(*reply, valueType == PEXRealizedValue ? bundle->realized : bundle->set);
  return reply->ok() ? ErrorSuccess : ErrorBadAlloc;
}

// The five formats differ only in the bundle type and these two arguments. One predefined entry
// sits at index 1, which is also the default index, so predefinedData stays null and the default
// record is the only prepared data.
template <typename Bundle>
constexpr miLutFormat Format(uint32_t contentsBit, int workstationCode) {
  return {
      .type = Bundle::Type,
      .entrySize = sizeof(miBundleEntry<typename Bundle::Data>),
      .startIndex = 1,
      .defaultIndex = 1,
      .numDefinable = 20,
      .numPredefined = 1,
      .predefinedMin = 1,
      .predefinedMax = 1,
      .contentsBit = contentsBit,
      .workstationCode = workstationCode,
      .checkEntry = miLutCheckEntry<Bundle>,
      .storeEntry = Store<Bundle>,
      .writeEntry = Write<Bundle>,
      .initDefaults = InitDefaults<Bundle>,
      .defaultRecord = &Records<Bundle>::defaults,
      .handedOut = &Records<Bundle>::handedOut,
      .predefinedData = nullptr,
      .copyEntry = nullptr,
      .releaseEntry = nullptr,
  };
}

}  // namespace

// In these five calls the contents bit equals 0x8000 shifted left by the workstation code: code 3
// gives 0x40000 here and code 1 gives 0x10000 for markers. Each table needs its own bit.
const miLutFormat miLineBundleFormat = Format<LineBundle>(0x40000, 3);
const miLutFormat miMarkerBundleFormat = Format<MarkerBundle>(0x10000, 1);
const miLutFormat miTextBundleFormat = Format<TextBundle>(0x20000, 2);
const miLutFormat miInteriorBundleFormat = Format<InteriorBundle>(0x80000, 4);
const miLutFormat miEdgeBundleFormat = Format<EdgeBundle>(0x100000, 5);
