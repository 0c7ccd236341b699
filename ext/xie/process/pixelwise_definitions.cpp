// The definitions of the elements that work pixel by pixel on one or two
// sources, with constants or a second source, inside a process domain:
// Arithmetic, Compare, Logical and Math.  Their layouts, the constants
// decoded when no second source is given, and the checks of every
// execution with the output formats they set.
#include <initializer_list>

#include "ext/xie/process/process_definitions.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/xie_values.h"

namespace {

// Builds the four elements and checks them in two stages. Each Define function hands
// XieDefineElement a layout and a check table, then writes the source tags into the element's
// input slots. The validator in that table runs on the finished element: it takes the sources,
// compares their band formats with each other and with the band mask, and leaves the output
// formats for what follows. Validators return 1 on success and 0 on failure, and they stop at the
// first check that fails, so the order of the checks decides which error the client sees.
enum ArithmeticOperator : uint8_t { ArithmeticMul = 4, ArithmeticDiv = 5, ArithmeticDivRev = 6, ArithmeticGamma = 9 };

uint8_t Byte(const FloElement *element, uint32_t offset) { return element->definition[offset]; }
bool HasSource2(const FloElement *element) { return XieField16(element, FieldSource2) != 0; }

// Gives back 0 so that a validator can record the error and fail in one return statement.
int Operator(Photoflo *flo, FloElement *element, uint8_t op) {
  XieSetElementFloOperatorError(flo, element, op);
  return 0;
}

// Every src1 band a pixel class; no selected band of bits.
bool PixelBands(const FloElement *element, uint8_t bandMask) {
  const ElementInput &src1 = element->inputs[0];
  for (uint8_t b = 0; b < src1.bandCount && b < 3; b++) {
    uint8_t dataClass = src1.formats[b].dataClass;
    // The pixel class is demanded of unselected bands too, while bits are refused only where
    // selected: with band 1 holding bits, mask 0b101 passes and mask 0b010 fails.
    if (!IsPixelClass(dataClass) || ((bandMask & (1u << b)) && dataClass == BandClassBit)) return false;
  }
  return true;
}

int ValidateArithmetic(Photoflo *flo, FloElement *element) {
  uint8_t bandMask = Byte(element, FieldBandMask), op = Byte(element, FieldOperator);
  // Must come before any check, since the checks below read the band formats of the inputs.
  XieTakeSources(element);
  if (!PixelBands(element, bandMask)) return XieMatchFailure(flo, element);
  // The helper's 0 is passed on as it is; no second error is set over it here.
  if (HasSource2(element) && !XieCheckSecondSource(flo, element, bandMask)) return 0;
  if (!XieCheckDomain(flo, element, XieField16(element, FieldDomainTag))) return 0;
  XieCopyOutputs(element);
  // Tested after the formats and the domain, so an element with both mismatched bands and a bad
  // operator reports the mismatch.
  if (op < 1 || op > 9) return Operator(flo, element, op);
  bool constantOnly = op == ArithmeticMul || op == ArithmeticDiv || op == ArithmeticDivRev || op == ArithmeticGamma;
  // These four operators work with constants only: operator 5 with a second source ends in a
  // source error, while operator 1 with one is accepted.
  if (constantOnly && HasSource2(element)) {
    XieSetElementFloError(flo, element, FloErrorSource);
    return 0;
  }
  return 1;
}

// A second source's bands against src1's: every band, or with a combined
// three-band comparison only the selected ones.
int CompareSecondSource(Photoflo *flo, FloElement *element, bool combine, uint8_t bandMask) {
  const ElementInput &src1 = element->inputs[0], &src2 = element->inputs[1];
  if (src2.bandCount != src1.bandCount) return XieMatchFailure(flo, element);
  for (uint8_t b = 0; b < src1.bandCount && b < 3; b++) {
    // The mask excuses bands only in the combined three-band case: mask 0b101 skips band 1. A
    // single band is compared whatever the mask says.
    if (src1.bandCount == 3 && combine && !(bandMask & (1u << b))) continue;
    const BandFormat &f1 = src1.formats[b], &f2 = src2.formats[b];
    if (!IsPixelClass(f1.dataClass) || f1.dataClass != f2.dataClass) return XieMatchFailure(flo, element);
    // Levels have to agree only for constrained classes, those ordered before
    // BandClassUnconstrained.
    if (f1.dataClass < BandClassUnconstrained && f1.levels != f2.levels) return XieMatchFailure(flo, element);
  }
  return 1;
}

// A bitonal band of src1's band b size.
BandFormat BitBand(const BandFormat &source, uint8_t b, uint32_t pitch) {
  // Size comes from the source band, but depth, levels and stride are fixed for one bit per pixel,
  // so the caller has to work out the pitch for that depth.
  return BandFormat{.dataClass = BandClassBit,
                    .band = b,
                    .interleave = 0,
                    .depth = 1,
                    .width = source.width,
                    .height = source.height,
                    .levels = 2,
                    .stride = 1,
                    .pitch = pitch};
}

int ValidateCompare(Photoflo *flo, FloElement *element) {
  enum { EQ = 3, NE = 4 };
  uint8_t op = Byte(element, FieldOperator), bandMask = Byte(element, FieldCompareBandMask);
  bool combine = Byte(element, FieldCompareCombine) != 0;
  XieTakeSources(element);
  if (HasSource2(element) && !CompareSecondSource(flo, element, combine, bandMask)) return 0;
  if (!XieCheckDomain(flo, element, XieField16(element, FieldDomainTag))) return 0;
  const ElementInput &src1 = element->inputs[0];
  for (uint8_t b = 0; b < src1.bandCount && b < 3; b++)
    if (!IsPixelClass(src1.formats[b].dataClass)) return XieMatchFailure(flo, element);
  uint8_t outputs = 1;
  if (src1.bandCount > 1 && !combine) {
    // Without combining, each band gives its own output, so each must be selected. For three bands
    // this is (1 << 3) - 1 = 7: mask 5 fails, and mask bits above the band count are ignored.
    uint8_t all = uint8_t((1u << src1.bandCount) - 1);
    if ((bandMask & all) != all) return XieMatchFailure(flo, element);
    outputs = src1.bandCount;
  }
  if (src1.bandCount == 3 && combine && (bandMask & 1)) {
    for (uint8_t b = 1; b < 3; b++)
      if (src1.formats[b].width != src1.formats[0].width || src1.formats[b].height != src1.formats[0].height)
        return XieMatchFailure(flo, element);
  }
  if (op < 1 || op > 6) return Operator(flo, element, op);
  // Several bands can be folded into one answer only for equal or not equal. The range test comes
  // first, so a combined operator 7 is an operator error and a combined operator 2 a match
  // failure.
  if (src1.bandCount > 1 && combine && op != EQ && op != NE) return XieMatchFailure(flo, element);
  element->bandCount = outputs;
  for (uint8_t b = 0; b < outputs; b++) {
    // The checked size is narrowed to 32 bits only after XieCheckDimension has accepted it. A
    // combined comparison has one output, which takes band 0's size.
    CheckedSize pitch = XiePitchBits(src1.formats[b].width, 1);
    if (!XieCheckDimension(flo, element, pitch, src1.formats[b].width)) return 0;
    element->outFormats[b] = BitBand(src1.formats[b], b, uint32_t(pitch.value()));
  }
  return 1;
}

// Clearing the lowest set bit leaves nothing for a power of two: 256 & 255 is 0, but 6 & 5 is 4.
// Zero passes as well.
bool PowerOfTwo(uint32_t levels) { return (levels & (levels - 1)) == 0; }

int ValidateLogical(Photoflo *flo, FloElement *element) {
  uint8_t bandMask = Byte(element, FieldBandMask), op = Byte(element, FieldOperator);
  XieTakeSources(element);
  const ElementInput &src1 = element->inputs[0];
  if (src1.formats[0].dataClass >= BandClassUnconstrained) return XieMatchFailure(flo, element);
  // Bitwise results stay within the levels only when these are a power of two: with 200 levels,
  // 128 | 127 gives 255, which is out of range.
  for (uint8_t b = 0; b < src1.bandCount && b < 3; b++)
    if ((bandMask & (1u << b)) && !PowerOfTwo(src1.formats[b].levels)) return XieMatchFailure(flo, element);
  if (HasSource2(element) && !XieCheckSecondSource(flo, element, bandMask)) return 0;
  if (!XieCheckDomain(flo, element, XieField16(element, FieldDomainTag))) return 0;
  // Operators start at 0 here, not at 1, and the value is unsigned, so one upper bound is enough.
  if (op > 15) return Operator(flo, element, op);
  XieCopyOutputs(element);
  return 1;
}

int ValidateMath(Photoflo *flo, FloElement *element) {
  uint8_t bandMask = Byte(element, FieldBandMask), op = Byte(element, FieldOperator);
  XieTakeSources(element);
  if (!PixelBands(element, bandMask)) return XieMatchFailure(flo, element);
  if (!XieCheckDomain(flo, element, XieField16(element, FieldDomainTag))) return 0;
  XieCopyOutputs(element);
  if (op < 1 || op > 6) return Operator(flo, element, op);
  return 1;
}

// The check tables have static storage because elements are defined with a pointer to them.
const ElementCheckOps ArithmeticChecks = {ValidateArithmetic, nullptr};
const ElementCheckOps CompareChecks = {ValidateCompare, nullptr};
const ElementCheckOps LogicalChecks = {ValidateLogical, nullptr};
const ElementCheckOps MathChecks = {ValidateMath, nullptr};

// Inputs in order: src1, src2 when given, the domain when given.
void SetSources(FloElement *element) {
  uint16_t i = 0;
  for (uint32_t field : {uint32_t(FieldSource1), uint32_t(FieldSource2), uint32_t(FieldDomainTag)})
    if (uint16_t tag = XieField16(element, field)) element->inputs[i++].srcTag = tag;
}

// The constants (floats at `offset`) are decoded only without src2.
FloElement *DefineWithConstants(Photoflo *flo, uint16_t phototag, const uint8_t *element, uint16_t words,
                                const char *layout, const ElementCheckOps *checks) {
  FloElement *made = XieDefineElement(flo, phototag, element,
                                      {.words = words,
                                       .exact = true,
                                       .inputCount = 1,
                                       .paramSize = sizeof(ConstantParams),
                                       .flags = ElementIsProcess,
                                       .layout = layout,
                                       .checkOps = checks,
                                       .required = {FieldSource1},
                                       .optional = {FieldSource2, FieldDomainTag}});
  if (!made) return nullptr;
  SetSources(made);
  // Three 32-bit fields, 4 bytes apart, one for each band. With a second source the parameters are
  // left as XieDefineElement made them.
  if (!HasSource2(made))
    for (int b = 0; b < 3; b++)
      XieParams<ConstantParams>(made)->constant[b] = XieDecodeIeeeFloat(XieField32(made, FieldConstants + 4 * b));
  return made;
}

}  // namespace

// src1, src2, domain offset and phototag, operator, band mask, constants.
FloElement *DefineArithmetic(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  // Eight words are 32 bytes: a 4-byte header, then 2+2+4+4+2+1+1 for the leading fields and 12
  // for the three constants.
  return DefineWithConstants(flo, phototag, element, 8, "ssllsbblll", &ArithmeticChecks);
}

// As Arithmetic, with combine in the band mask's place and the band mask
// after the constants.
FloElement *DefineCompare(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  // The four trailing bytes make the ninth word.
  return DefineWithConstants(flo, phototag, element, 9, "ssllsbblllbbbb", &CompareChecks);
}

// Shares Arithmetic's layout, so its constants also arrive as floats and are decoded the same way.
FloElement *DefineLogical(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  return DefineWithConstants(flo, phototag, element, 8, "ssllsbblll", &LogicalChecks);
}

// src, 2 bytes unused, domain offset and phototag, operator, band mask.
FloElement *DefineMath(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  FloElement *made = XieDefineElement(flo, phototag, element,
                                      {.words = 5,
                                       .exact = true,
                                       .inputCount = 1,
                                       .paramSize = 0,
                                       .flags = ElementIsProcess,
                                       .layout = "ssllsbb",
                                       .checkOps = &MathChecks,
                                       .required = {FieldSource1},
                                       .optional = {FieldDomainTag}});
  if (!made) return nullptr;
  // SetSources would not do here: it would take nonzero bytes in the unused field, where the other
  // elements keep src2, for an input. With no src2, the domain's slot is fixed at 1.
  made->inputs[0].srcTag = XieField16(made, FieldSource1);
  if (uint16_t domain = XieField16(made, FieldDomainTag)) made->inputs[1].srcTag = domain;
  return made;
}
