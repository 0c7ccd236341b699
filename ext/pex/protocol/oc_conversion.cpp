// The per-type converters of output commands, for requests (the client's
// form into the server's) and for the FetchElements reply (back again).
// Each converter is one template on the direction: a value that steers
// the walk (a colour type, a mask, a count) is converted and then read in
// the request direction, read and then converted in the reply direction.
// Every step stays inside the command; counts larger than the command
// stop its conversion (the store then refuses the command).
#include "client_values.h"
#include "ext/pex/dd/colour_specifier.h"
#include "ext/pex/protocol/attribute_conversion.h"
#include "ext/pex/protocol/convert_cursor.h"
#include "ext/pex/protocol/output_commands.h"
#include "ext/pex/protocol/pex_wire.h"

namespace {

using Direction = PEXDirection;

// Widths 0, 1 and 2 stand for characters of 1, 2 and 4 bytes, the byte count being the character
// count shifted left by the width.
constexpr uint8_t MaxEncodingWidth = 2;
constexpr uint16_t Rational = 0;

// A cursor over one output command that starts at byte 4, past the command's header, with the
// direction fixed by the template argument. Steps on a stopped walk do nothing, so converters may
// run straight through fixed fields and test ok() just in loops over counts.
template <Direction D>
class OCWalk {
 public:
  OCWalk(const PEXConvertProcs &procs, uint8_t *command, uint64_t bytes) : c_(procs, command, bytes, 4) {}

  // A value that steers the walk, in the server's form.
  uint16_t Steer16() { return D == Direction::Request ? c_.In16() : c_.Out16(); }
  uint32_t Steer32() { return D == Direction::Request ? c_.In32() : c_.Out32(); }
  void Fields(const char *layout) { c_.Fields(layout); }
  void Floats(uint64_t n) {
    // The check covers the whole run, so the loop needs no ok() of its own and an oversized count
    // converts none of the floats.
    if (c_.Holds(n, 4))
      for (uint64_t i = 0; i < n; i++) c_.Float();
  }
  void Skip(uint64_t n) { c_.Skip(n); }
  // A count above UINT64_MAX / 2 returns false without stopping the cursor, so callers have to
  // leave on false and not rely on ok() afterwards.
  bool Holds(CheckedSize n, uint64_t itemSize) { return n.fits(UINT64_MAX / 2) && c_.Holds(n.value(), itemSize); }
  bool ok() const { return c_.ok(); }

  // Colours convert as in attribute lists.
  void ColourValue(int16_t type) { PEXConvertColourValue(c_, type); }
  void ColourSpecifier() { PEXConvertColourSpecifier(c_, D); }
  // Optional data by mask: a colour (bit 0), a normal (bit 1), an edge
  // flag (bit 2, a 16-bit value and 2 bytes).
  void Optional(int16_t colourType, uint16_t mask, bool edge) {
    if (mask & 1) ColourValue(colourType);
    if (mask & 2) Floats(3);
    if (edge && (mask & 4)) Fields("sxx");
  }
  // Must agree with what Optional steps over, since Vertices and Facets size their lists by it. An
  // indexed colour (4 bytes), a normal (12) and an edge flag (4) make 20 bytes for mask 7, and a
  // vertex 32 with its position.
  static uint64_t OptionalBytes(int16_t colourType, uint16_t mask, bool edge) {
    return (mask & 1 ? PEXColourValueSize(colourType) : 0) + (mask & 2 ? 12 : 0) + (edge && (mask & 4) ? 4 : 0);
  }
  void Vertices(CheckedSize n, int16_t colourType, uint16_t mask) {
    if (!Holds(n, 12 + OptionalBytes(colourType, mask, true))) return;
    for (uint64_t i = 0; i < n.value() && ok(); i++) {
      Floats(3);
      Optional(colourType, mask, true);
    }
  }
  void Facets(CheckedSize n, int16_t colourType, uint16_t mask) {
    uint64_t bytes = OptionalBytes(colourType, mask, false);
    if (bytes == 0 || !Holds(n, bytes)) return;
    for (uint64_t i = 0; i < n.value() && ok(); i++) Optional(colourType, mask, false);
  }
  // Counted lists: a 32-bit count, then that many items of `each`.
  template <typename Each>
  void Lists(uint32_t numLists, Each each) {
    // A list takes at least its own 4-byte count, so a number of lists that cannot fit is turned
    // away before the first one; the contents of a list are checked by the callback.
    if (!Holds(numLists, 4)) return;
    for (uint32_t i = 0; i < numLists && ok(); i++) each(Steer32());
  }
  void Encodings(uint32_t count) {
    for (uint32_t i = 0; i < count && ok(); i++) {
      if (!c_.Holds(1, 8)) return;
      // The width is a single byte, read ahead of the cursor; the 8 bytes tested above cover the
      // header up to and including the character count.
      uint8_t width = c_.here()[2];
      Fields("s");
      Skip(4);  // width, state, 2 unused bytes
      uint16_t characters = Steer16();
      // The width is tested before it is used as a shift. 3 characters of width 1 give 6 bytes,
      // after which 2 bytes of padding lead to the next encoding.
      if (!ok() || width > MaxEncodingWidth) return;
      uint64_t bytes = uint64_t(characters) << width;
      if (!c_.Holds(1, bytes)) return;
      for (uint32_t k = 0; k < characters; k++) Fields(width == 0 ? "x" : width == 1 ? "s" : "l");
      Skip(PEXPadded(bytes) - bytes);
    }
  }

 private:
  PEXConvertCursor c_;
};

template <Direction D>
using Walk = OCWalk<D>;

// Attribute commands whose body is a fixed layout, by type; one converter
// serves both directions.
constexpr std::array<const char *, PEXOpcodeCount> AttributeLayouts = [] {
  std::array<const char *, PEXOpcodeCount> t{};
  // Types that Table gives a converter of their own may also hold this default, but it is not read
  // for them. A new command with a fixed body needs an entry here unless that body is one 16-bit
  // value.
  t.fill("s");  // one 16-bit value
  for (int type : {2, 8, 9, 12, 16, 23, 52}) t[type] = "f";
  for (int type : {13, 17, 46, 47}) t[type] = "ff";
  for (int type : {15, 19}) t[type] = "ss";
  for (int type : {56, 68, 69, 75, 76}) t[type] = "l";
  for (int type : {0, 50, 61, 64, 104}) t[type] = "";
  t[26] = "sxxf";
  t[43] = "sxxff";
  t[48] = t[60] = "fffffffff";
  t[57] = "sxxffffffffffffffff";
  t[58] = "sxxfffffffff";
  t[59] = "ffffffffffffffff";
  t[78] = "ls";
  return t;
}();

void ConvertLayout(const PEXConvertProcs &procs, uint8_t *command, uint64_t bytes) {
  PEXConvertCursor cursor(procs, command, bytes, 4);
  // The type in the command's first two bytes must be in the server's form in both directions, and
  // below PEXOpcodeCount, as it indexes the table.
  cursor.Fields(AttributeLayouts[PEXLoad16(command)]);
}

void ConvertNone(const PEXConvertProcs &, uint8_t *, uint64_t) {}

template <Direction D>
void ConvertColour(const PEXConvertProcs &procs, uint8_t *command, uint64_t bytes) {
  Walk<D>(procs, command, bytes).ColourSpecifier();
}

template <Direction D>
void ConvertReflection(const PEXConvertProcs &procs, uint8_t *command, uint64_t bytes) {
  Walk<D> w(procs, command, bytes);
  w.Floats(5);
  w.ColourSpecifier();
}

template <Direction D, int Floats>
void ConvertModelClipVolume(const PEXConvertProcs &procs, uint8_t *command, uint64_t bytes) {
  Walk<D> w(procs, command, bytes);
  w.Fields("s");
  uint16_t n = w.Steer16();
  w.Floats(uint64_t(n) * Floats);
}

template <Direction D>
void ConvertLightState(const PEXConvertProcs &procs, uint8_t *command, uint64_t bytes) {
  Walk<D> w(procs, command, bytes);
  uint16_t enable = w.Steer16(), disable = w.Steer16();
  for (uint32_t i = 0; i < enable && w.ok(); i++) w.Fields("s");
  // An odd number of 16-bit indices is followed by 2 bytes of padding, so the second list starts
  // on a 4-byte boundary: 3 enabled lights take 6 + 2 bytes.
  if (enable & 1) w.Skip(2);
  for (uint32_t i = 0; i < disable && w.ok(); i++) w.Fields("s");
}

template <Direction D>
void ConvertPSC(const PEXConvertProcs &procs, uint8_t *command, uint64_t bytes) {
  Walk<D> w(procs, command, bytes);
  int16_t type = int16_t(w.Steer16());
  w.Fields("s");
  if (type == 3) w.Fields("sxxss");
  if (type == 4 || type == 5) {
    w.Floats(6);
    uint16_t n = w.Steer16();
    w.Skip(2);
    w.Floats(n);
  }
}

void ConvertNames(const PEXConvertProcs &procs, uint8_t *command, uint64_t bytes) {
  PEXConvertCursor cursor(procs, command, bytes, 4);
  // The number of names comes from the command's size, with the header as word 0: 16 bytes hold 3
  // names. The values steer nothing, so In32 serves both directions.
  for (uint64_t i = 1; i < bytes / 4; i++) cursor.In32();
}

template <Direction D, int Floats>
void ConvertPoints(const PEXConvertProcs &procs, uint8_t *command, uint64_t bytes) {
  Walk<D> w(procs, command, bytes);
  // Only whole points are converted. For Floats = 3 and 32 bytes, 28 / 12 gives 2 points, hence 6
  // floats, and the last 4 bytes are left alone.
  w.Floats((bytes - 4) / (4 * Floats) * Floats);
}

// Text: the fixed floats, the encoding count at countAt, the encodings.
template <Direction D, int Floats>
void ConvertText(const PEXConvertProcs &procs, uint8_t *command, uint64_t bytes) {
  Walk<D> w(procs, command, bytes);
  w.Floats(Floats);
  uint16_t count = w.Steer16();
  w.Skip(2);
  w.Encodings(count);
}

template <Direction D>
void ConvertPolylineSet(const PEXConvertProcs &procs, uint8_t *command, uint64_t bytes) {
  Walk<D> w(procs, command, bytes);
  int16_t colourType = int16_t(w.Steer16());
  uint16_t mask = w.Steer16();
  w.Lists(w.Steer32(), [&](uint32_t n) { w.Vertices(n, colourType, mask); });
}

template <Direction D>
void ConvertNurbCurve(const PEXConvertProcs &procs, uint8_t *command, uint64_t bytes) {
  Walk<D> w(procs, command, bytes);
  w.Fields("s");
  uint16_t type = w.Steer16();
  w.Floats(2);
  uint32_t knots = w.Steer32(), points = w.Steer32();
  w.Floats(knots);
  // Rational points have 4 coordinates, others 3: 5 rational points are 20 floats. The product is
  // made in 64 bits so that a large count reaches the bounds check unwrapped.
  w.Floats(uint64_t(points) * (type == Rational ? 4 : 3));
}

template <Direction D, int Floats>
void ConvertFillArea(const PEXConvertProcs &procs, uint8_t *command, uint64_t bytes) {
  Walk<D> w(procs, command, bytes);
  w.Fields("sxx");
  // The fixed part is 8 bytes; without the test a shorter command would wrap the subtraction.
  if (bytes >= 8) w.Floats((bytes - 8) / (4 * Floats) * Floats);
}

template <Direction D>
void ConvertExtFillArea(const PEXConvertProcs &procs, uint8_t *command, uint64_t bytes) {
  Walk<D> w(procs, command, bytes);
  w.Fields("sxx");
  int16_t colourType = int16_t(w.Steer16());
  uint16_t facetMask = w.Steer16(), vertexMask = w.Steer16();
  w.Skip(2);
  // The single facet lies before the vertex count, so it has to be converted before Steer32 runs
  // in the next line; in ConvertExtFillAreaSet the number of lists comes first.
  w.Facets(1, colourType, facetMask);
  w.Vertices(w.Steer32(), colourType, vertexMask);
}

template <Direction D, int Floats>
void ConvertFillAreaSet(const PEXConvertProcs &procs, uint8_t *command, uint64_t bytes) {
  Walk<D> w(procs, command, bytes);
  w.Fields("sxx");
  w.Lists(w.Steer32(), [&](uint32_t n) { w.Floats(uint64_t(n) * Floats); });
}

template <Direction D>
void ConvertExtFillAreaSet(const PEXConvertProcs &procs, uint8_t *command, uint64_t bytes) {
  Walk<D> w(procs, command, bytes);
  w.Fields("sxx");
  int16_t colourType = int16_t(w.Steer16());
  uint16_t facetMask = w.Steer16(), vertexMask = w.Steer16();
  w.Skip(2);
  uint32_t numLists = w.Steer32();
  w.Facets(1, colourType, facetMask);
  w.Lists(numLists, [&](uint32_t n) { w.Vertices(n, colourType, vertexMask); });
}

template <Direction D>
void ConvertTriangleStrip(const PEXConvertProcs &procs, uint8_t *command, uint64_t bytes) {
  Walk<D> w(procs, command, bytes);
  int16_t colourType = int16_t(w.Steer16());
  uint16_t facetMask = w.Steer16(), vertexMask = w.Steer16();
  w.Skip(2);
  uint32_t n = w.Steer32();
  // A strip of n vertices has n - 2 facets, 3 for 5 vertices; for n below 2 the plain subtraction
  // would wrap.
  w.Facets(n > 2 ? n - 2 : 0, colourType, facetMask);
  w.Vertices(n, colourType, vertexMask);
}

template <Direction D>
void ConvertQuadMesh(const PEXConvertProcs &procs, uint8_t *command, uint64_t bytes) {
  Walk<D> w(procs, command, bytes);
  int16_t colourType = int16_t(w.Steer16());
  uint16_t m = w.Steer16(), n = w.Steer16();
  uint16_t facetMask = w.Steer16(), vertexMask = w.Steer16();
  w.Skip(2);
  // An m x n mesh has (m - 1)(n - 1) facets: 4 x 3 vertices give 6. A zero side is tested first
  // because m - 1 or n - 1 would then fall below zero.
  w.Facets(m && n ? CheckedSize(m - 1) * (n - 1u) : CheckedSize(0), colourType, facetMask);
  w.Vertices(CheckedSize(m) * n, colourType, vertexMask);
}

template <Direction D>
void ConvertSOFAS(const PEXConvertProcs &procs, uint8_t *command, uint64_t bytes) {
  Walk<D> w(procs, command, bytes);
  w.Fields("s");
  int16_t colourType = int16_t(w.Steer16());
  uint16_t facetMask = w.Steer16(), vertexMask = w.Steer16(), edgeMask = w.Steer16();
  w.Skip(2);
  uint16_t sets = w.Steer16(), vertices = w.Steer16(), edges = w.Steer16();
  w.Fields("s");
  w.Facets(sets, colourType, facetMask);
  w.Vertices(vertices, colourType, vertexMask);
  // Edge data is one byte per edge, padded as a whole, and present just when edgeMask is nonzero:
  // 5 edges take 8 bytes.
  w.Skip(PEXPadded(edgeMask ? edges : 0));
  for (uint32_t s = 0; s < sets && w.ok(); s++) {
    uint16_t contours = w.Steer16();
    for (uint32_t k = 0; k < contours && w.ok(); k++) {
      uint16_t indices = w.Steer16();
      if (!w.Holds(indices, 2)) return;
      for (uint32_t i = 0; i < indices; i++) w.Fields("s");
    }
  }
}

template <Direction D>
void ConvertNurbSurface(const PEXConvertProcs &procs, uint8_t *command, uint64_t bytes) {
  Walk<D> w(procs, command, bytes);
  uint16_t type = w.Steer16();
  w.Fields("ssxx");
  uint32_t uKnots = w.Steer32(), vKnots = w.Steer32();
  uint16_t m = w.Steer16(), n = w.Steer16();
  uint32_t loops = w.Steer32();
  // The two knot vectors lie back to back and are taken as one run; the sum is made in 64 bits
  // because two 32-bit counts can exceed 32.
  w.Floats(uint64_t(uKnots) + vKnots);
  w.Floats(uint64_t(m) * n * (type == Rational ? 4 : 3));
  for (uint32_t l = 0; l < loops && w.ok(); l++) {
    uint32_t curves = w.Steer32();
    for (uint32_t k = 0; k < curves && w.ok(); k++) {
      w.Fields("xxs");
      uint16_t curveType = w.Steer16();
      w.Fields("sfff");
      uint32_t knots = w.Steer32(), points = w.Steer32();
      w.Floats(knots);
      // Curves inside the loops have one coordinate fewer than the surface's points: 3 if
      // rational, else 2.
      w.Floats(uint64_t(points) * (curveType == Rational ? 3 : 2));
    }
  }
}

template <Direction D, int Floats>
void ConvertCellArray(const PEXConvertProcs &procs, uint8_t *command, uint64_t bytes) {
  Walk<D> w(procs, command, bytes);
  w.Floats(Floats);
  uint32_t dx = w.Steer32(), dy = w.Steer32();
  CheckedSize n = CheckedSize(dx) * dy;
  if (!w.Holds(n, 2)) return;
  for (uint64_t i = 0; i < n.value(); i++) w.Fields("s");
}

template <Direction D>
void ConvertExtCellArray(const PEXConvertProcs &procs, uint8_t *command, uint64_t bytes) {
  Walk<D> w(procs, command, bytes);
  int16_t colourType = int16_t(w.Steer16());
  w.Skip(2);
  w.Floats(9);
  uint32_t dx = w.Steer32(), dy = w.Steer32();
  CheckedSize n = CheckedSize(dx) * dy;
  uint64_t each = PEXColourValueSize(colourType);
  // A colour type of no size could let a huge count pass the byte check and loop over nothing, so
  // it ends the conversion here.
  if (each == 0 || !w.Holds(n, each)) return;
  for (uint64_t i = 0; i < n.value() && w.ok(); i++) w.ColourValue(colourType);
}

template <Direction D, int Floats>
void ConvertGdp(const PEXConvertProcs &procs, uint8_t *command, uint64_t bytes) {
  Walk<D> w(procs, command, bytes);
  w.Fields("l");
  uint32_t points = w.Steer32();
  w.Fields("l");
  w.Floats(uint64_t(points) * Floats);
}

// The table of one direction, by output-command type.
template <Direction D>
constexpr PEXOCConverterTable Table() {
  PEXOCConverterTable t{};
  // Filled first, so that the assignments below replace the layout converter for the types that
  // have a converter of their own.
  for (auto &entry : t) entry = ConvertLayout;
  t[0] = t[104] = ConvertNone;
  for (int type : {4, 11, 25, 32, 39, 54}) t[type] = ConvertColour<D>;
  t[33] = t[40] = ConvertReflection<D>;
  t[62] = ConvertModelClipVolume<D, 6>;
  t[63] = ConvertModelClipVolume<D, 4>;
  t[66] = ConvertLightState<D>;
  t[72] = ConvertPSC<D>;
  t[73] = t[74] = ConvertNames;
  t[79] = t[85] = ConvertPoints<D, 3>;
  t[80] = t[86] = ConvertPoints<D, 2>;
  t[81] = ConvertText<D, 9>;
  t[82] = ConvertText<D, 2>;
  t[83] = ConvertText<D, 6>;
  t[84] = ConvertText<D, 4>;
  t[87] = ConvertPolylineSet<D>;
  t[88] = ConvertNurbCurve<D>;
  t[89] = ConvertFillArea<D, 3>;
  t[90] = ConvertFillArea<D, 2>;
  t[91] = ConvertExtFillArea<D>;
  t[92] = ConvertFillAreaSet<D, 3>;
  t[93] = ConvertFillAreaSet<D, 2>;
  t[94] = ConvertExtFillAreaSet<D>;
  t[95] = ConvertTriangleStrip<D>;
  t[96] = ConvertQuadMesh<D>;
  t[97] = ConvertSOFAS<D>;
  t[98] = ConvertNurbSurface<D>;
  t[99] = ConvertCellArray<D, 9>;
  t[100] = ConvertCellArray<D, 4>;
  t[101] = ConvertExtCellArray<D>;
  t[102] = ConvertGdp<D, 3>;
  t[103] = ConvertGdp<D, 2>;
  return t;
}

}  // namespace

const PEXOCConverterTable PEXConvertRequestOCTable = Table<Direction::Request>();
const PEXOCConverterTable PEXConvertReplyOCTable = Table<Direction::Reply>();
