// The technique table, its start-up pass, lookup, the parameter count rule
// and the technique steps that element definitions and validations share.
#include "ext/xie/protocol/techniques.h"

#include <cstring>

#include "ext/xie/flo/flo_runtime.h"
#include "ext/xie/process/spatial_definitions.h"
#include "ext/xie/process/technique_definitions.h"
#include "ext/xie/protocol/coding_params.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/xie_values.h"

namespace {

// Holds the table of techniques by group and applies it to the elements that name one.
// XieInitTechniques must run first: it measures the names, finds the defaults and adds up the
// sizes that lookups and queries rely on. When an element is defined, XieDefineTechnique looks up
// the row, tests the word count, leaves the row in the element and runs its copy procedure. At
// validation XieCheckTechnique goes on from that stored row to its check procedure. The writers
// turn the same rows into the records of a query reply.
constexpr uint8_t Speed = 128;

// Rows: name, noParams, paramsOptional, exactCount, words, number, then the
// copy and check procedures of the elements that use the technique.
constexpr TechniqueEntry Row(const char *name, uint8_t noParams, uint8_t optional, uint8_t exact, uint16_t words,
                             uint16_t number, TechniqueCopyProc copy = nullptr, TechniqueCheckProc check = nullptr) {
  // The name length and record size stay 0 until XieInitTechniques fills them in, so the tables
  // cannot be const.
  return TechniqueEntry{.speed = Speed,
                        .nameLength = 0,
                        .recordWords = 0,
                        .name = name,
                        .noParams = noParams,
                        .paramsOptional = optional,
                        .exactCount = exact,
                        .paramWords = words,
                        .number = number,
                        .copy = copy,
                        .check = check};
}

TechniqueEntry ColorAllocEntries[] = {Row("ALLOC-ALL", 0, 0, 1, 1, 2, CopyAllocAllParams, CheckAllocAllParams)};
// CLIP-SCALE is marked as having no parameters yet lists 12 words: the first flag only affects
// what a query reports, while the optional flag lets a client send either 0 words or exactly 12.
TechniqueEntry ConstrainEntries[] = {Row("CLIP-SCALE", 1, 1, 1, 12, 2, CopyClipScaleParams, CheckClipScaleParams),
                                     Row("HARD-CLIP", 1, 1, 1, 0, 4, CopyHardClipParams, CheckHardClipParams)};
// With exactCount 0 the word count is a minimum: the two CIE rows take 10 words or more, while
// YCbCr takes exactly 9.
TechniqueEntry FromRGBEntries[] = {Row("CIELAB", 0, 0, 0, 10, 2, CopyFromRGBCIEParams, CheckFromRGBCIEParams),
                                   Row("CIEXYZ", 0, 0, 0, 10, 4, CopyFromRGBCIEParams, CheckFromRGBCIEParams),
                                   Row("YCbCr", 0, 0, 1, 9, 6, CopyFromRGBYCbCrParams, CheckFromRGBYCbCrParams),
                                   Row("YCC", 0, 0, 1, 7, 8, CopyFromRGBYCCParams, CheckFromRGBYCCParams)};
TechniqueEntry ToRGBEntries[] = {Row("CIELAB", 0, 0, 0, 11, 2, CopyToRGBCIEParams, CheckToRGBCIEParams),
                                 Row("CIEXYZ", 0, 0, 0, 11, 4, CopyToRGBCIEParams, CheckToRGBCIEParams),
                                 Row("YCbCr", 0, 0, 1, 10, 6, CopyToRGBYCbCrParams, CheckToRGBYCbCrParams),
                                 Row("YCC", 0, 0, 1, 8, 8, CopyToRGBYCCParams, CheckToRGBYCCParams)};
TechniqueEntry ConvolveEntries[] = {Row("CONSTANT", 0, 1, 1, 3, 2, CopyConstantEdgeParams)};
TechniqueEntry DecodeEntries[] = {
    Row("UNCOMPRESSED-SINGLE", 0, 0, 1, 2, 2, nullptr, CheckDecodeUncompressedSingleParams),
    Row("UNCOMPRESSED-TRIPLE", 0, 0, 1, 4, 3, nullptr, CheckDecodeUncompressedTripleParams),
    Row("CCITT-G31D", 0, 0, 1, 1, 4, nullptr, CheckDecodeFaxParams),
    Row("CCITT-G32D", 0, 0, 1, 1, 6, nullptr, CheckDecodeFaxParams),
    Row("CCITT-G42D", 0, 0, 1, 1, 8, nullptr, CheckDecodeFaxParams),
    Row("JPEG-BASELINE", 0, 0, 0, 1, 10, nullptr, CheckDecodeJPEGBaselineParams),
    Row("TIFF-2", 0, 0, 1, 1, 14, nullptr, CheckDecodeFaxParams),
    Row("TIFF-PACKBITS", 0, 0, 1, 1, 16, nullptr, CheckDecodeFaxParams)};
TechniqueEntry DitherEntries[] = {Row("ERROR-DIFFUSION", 1, 1, 1, 1, 2, CopyErrorDiffusionParams),
                                  Row("ORDERED", 0, 1, 1, 1, 4, CopyOrderedParams)};
// Numbers have meaning only within their group. UNCOMPRESSED-TRIPLE is 3 here and in the decode
// table, but takes 3 words here and 4 there. A row without a copy procedure is accepted at
// definition on its word count alone, and its values wait for the check at validation.
TechniqueEntry EncodeEntries[] = {
    Row("UNCOMPRESSED-SINGLE", 0, 0, 1, 1, 2, nullptr, CheckEncodeUncompressedSingleParams),
    Row("UNCOMPRESSED-TRIPLE", 0, 0, 1, 3, 3, nullptr, CheckEncodeUncompressedTripleParams),
    Row("CCITT-G31D", 0, 0, 1, 1, 4, nullptr, CheckEncodeFaxParams),
    Row("CCITT-G32D", 0, 0, 1, 2, 6, CopyEncodeG32DParams, CheckEncodeFaxParams),
    Row("CCITT-G42D", 0, 0, 1, 1, 8, nullptr, CheckEncodeFaxParams),
    Row("JPEG-BASELINE", 0, 0, 0, 4, 10, CopyEncodeJPEGBaselineParams, CheckEncodeJPEGBaselineParams),
    Row("TIFF-2", 0, 0, 1, 1, 14, nullptr, CheckEncodeFaxParams),
    Row("TIFF-PACKBITS", 0, 0, 1, 1, 16, nullptr, CheckEncodeFaxParams)};
TechniqueEntry GamutEntries[] = {Row("NONE", 1, 1, 1, 0, 1, CopyGamutParams, CheckGamutParams),
                                 Row("CLIP-RGB", 1, 1, 1, 0, 2, CopyGamutParams, CheckGamutParams)};
TechniqueEntry GeometryEntries[] = {Row("ANTIALIAS", 1, 1, 1, 0, 2, CopyNoGeometryParams),
                                    Row("BILINEAR-INTERPOLATION", 1, 1, 1, 0, 8, CopyNoGeometryParams),
                                    Row("GAUSSIAN", 0, 0, 1, 3, 10, CopyGeometryGaussianParams),
                                    Row("NEAREST-NEIGHBOR", 0, 1, 1, 1, 12, CopyNearestNeighborParams)};
TechniqueEntry HistogramEntries[] = {
    Row("FLAT", 1, 1, 1, 0, 2, CopyHistogramFlatParams),
    Row("GAUSSIAN", 0, 0, 1, 2, 4, CopyHistogramGaussianParams, CheckHistogramGaussianParams),
    Row("HYPERBOLIC", 0, 0, 1, 2, 6, CopyHistogramHyperbolicParams, CheckHistogramHyperbolicParams)};
TechniqueEntry WhiteAdjustEntries[] = {
    Row("NONE", 1, 1, 1, 0, 1, CopyWhiteAdjustNoneParams, CheckWhiteAdjustNoneParams),
    Row("CIELAB-SHIFT", 0, 0, 1, 3, 2, CopyWhiteAdjustCIELabShiftParams, CheckWhiteAdjustCIELabShiftParams)};

template <size_t N>
TechniqueGroup Group(uint8_t group, uint16_t defaultNumber, TechniqueEntry (&entries)[N]) {
  // The count is deduced from the array, so adding a row needs no other change here. The two zeros
  // are the default's index and the group's size in words, both set by XieInitTechniques.
  return TechniqueGroup{group, uint16_t(N), defaultNumber, 0, 0, entries};
}

// The second argument is the number of the default technique, with 0 for a group that has none. A
// nonzero one must match a row, or start-up fails: Geometry's 12 finds NEAREST-NEIGHBOR at index
// 3. No row may be numbered 0 itself, as a lookup takes that as a request for the default.
TechniqueGroup Groups[] = {
    Group(TechniqueColorAlloc, 2, ColorAllocEntries),
    Group(TechniqueConstrain, 0, ConstrainEntries),
    Group(TechniqueConvertFromRGB, 0, FromRGBEntries),
    Group(TechniqueConvertToRGB, 0, ToRGBEntries),
    Group(TechniqueConvolve, 2, ConvolveEntries),
    Group(TechniqueDecode, 0, DecodeEntries),
    Group(TechniqueDither, 2, DitherEntries),
    Group(TechniqueEncode, 0, EncodeEntries),
    Group(TechniqueGamut, 1, GamutEntries),
    Group(TechniqueGeometry, 12, GeometryEntries),
    Group(TechniqueHistogram, 0, HistogramEntries),
    Group(TechniqueWhiteAdjust, 1, WhiteAdjustEntries),
};

// Tells a client whether it must send parameters, not whether it may: CONSTANT takes 3 words but
// can go without, so it counts as not needing them.
bool NeedsParams(const TechniqueEntry &entry) { return !entry.noParams && !entry.paramsOptional; }

void Append16(std::vector<uint8_t> &out, uint16_t v, bool swapped) {
  // The low byte goes out first unless swapped: 0x0102 is written as 02 01, and for a swapped
  // client as 01 02.
  if (swapped) v = uint16_t(v >> 8 | v << 8);
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

}  // namespace

TechniqueRegistry XieTechniques = {.groupCount = uint16_t(sizeof Groups / sizeof Groups[0]),
                                   .defaultCount = 0,
                                   .techniqueCount = 0,
                                   .totalWords = 0,
                                   .defaultWords = 0,
                                   .groups = Groups,
                                   .chooseImplementations = XieChooseImplementations,
                                   .chooseServerEncoding = XieChooseServerEncoding};

// Completes the tables and returns 0 as soon as a group's default number matches no row, leaving
// the sums unfinished. They are cleared at the start, so that a second pass does not add to the
// first one's figures.
int XieInitTechniques() {
  TechniqueRegistry &registry = XieTechniques;
  registry.defaultCount = registry.techniqueCount = 0;
  registry.totalWords = registry.defaultWords = 0;
  for (int g = 0; g < registry.groupCount; g++) {
    TechniqueGroup &group = registry.groups[g];
    group.groupWords = 0;
    bool defaultFound = false;
    for (int i = 0; i < group.count; i++) {
      TechniqueEntry &entry = group.entries[i];
      entry.nameLength = uint8_t(std::strlen(entry.name));
      // A record is 8 fixed bytes plus the name, rounded up to whole words; the 11 is those 8 plus
      // 3 for rounding. "YCC" gives 14 / 4 = 3 words, and "JPEG-BASELINE" gives 24 / 4 = 6.
      entry.recordWords = uint16_t((entry.nameLength + 11) / 4);
      group.groupWords += entry.recordWords;
      // Only the first matching row counts as the default, so a repeated number could not make the
      // default totals exceed the one record per group that a query writes.
      if (group.defaultNumber && !defaultFound && entry.number == group.defaultNumber) {
        defaultFound = true;
        group.defaultIndex = uint16_t(i);
        registry.defaultCount++;
        registry.defaultWords += entry.recordWords;
      }
    }
    if (group.defaultNumber && !defaultFound) return 0;
    registry.techniqueCount = uint16_t(registry.techniqueCount + group.count);
    registry.totalWords += group.groupWords;
  }
  return 1;
}

TechniqueGroup *XieFindTechniqueGroup(uint8_t group) {
  for (int g = 0; g < XieTechniques.groupCount; g++)
    if (XieTechniques.groups[g].group == group) return &XieTechniques.groups[g];
  return nullptr;
}

TechniqueEntry *XieFindTechnique(uint8_t groupNumber, uint16_t number) {
  TechniqueGroup *group = XieFindTechniqueGroup(groupNumber);
  if (!group) return nullptr;
  // Number 0 asks for the group's default. Decode and Encode, for example, have none, so there it
  // finds nothing.
  if (number == 0) return group->defaultNumber ? &group->entries[group->defaultIndex] : nullptr;
  for (int i = 0; i < group->count; i++)
    if (group->entries[i].number == number) return &group->entries[i];
  return nullptr;
}

// A technique chosen as the default takes no words at all, even if its row lists some: CONSTANT
// accepts 3 words under its number 2, but none under 0. Otherwise JPEG-BASELINE encoding takes 4
// or more, and ERROR-DIFFUSION 0 or 1.
bool XieTechniqueCountAccepted(const TechniqueEntry &entry, uint16_t words, bool isDefault) {
  if (isDefault) return words == 0;
  if (words == 0 && entry.paramsOptional) return true;
  return entry.exactCount ? words == entry.paramWords : words >= entry.paramWords;
}

bool XieDefineTechnique(Photoflo *flo, FloElement *element, uint8_t group, uint16_t number, uint16_t words,
                        uint32_t offset) {
  TechniqueEntry *entry = XieFindTechnique(group, number);
  // The offset is in bytes, while the definition's size is turned into words to compare with the
  // client's count. This comes before the copy procedure gets a pointer to the parameters, so that
  // it is not run on words beyond the definition.
  bool inside = XieTechniqueWordsFit(element->definitionSize / 4, offset, words);
  bool accepted = inside && entry && XieTechniqueCountAccepted(*entry, words, number == 0);
  if (accepted) {
    element->technique = entry;
    element->techniqueWords = words;
    // The copy procedure is also told whether the default was asked for, as there are then no
    // words to read. If it refuses, the element keeps the technique set above, and the error below
    // is the same as for an unknown number or a wrong count.
    accepted = !entry->copy || entry->copy(flo, element, element->definition + offset, words, number == 0);
  }
  if (!accepted) XieSetElementFloTechniqueError(flo, element, group, number, words);
  return accepted;
}

bool XieCheckTechnique(Photoflo *flo, FloElement *element, uint8_t group, uint16_t number, uint16_t words,
                       const uint8_t *definition, void *params) {
  const TechniqueEntry *entry = element->technique;
  // An element without a technique, or a row without a check procedure, passes. The stored row
  // already stands for the default when the client sent 0, so no second lookup is needed; the
  // number is passed just for the error report.
  if (!entry || !entry->check || entry->check(flo, element, definition, params)) return true;
  XieReplaceElementFloTechniqueError(flo, element, group, number, words);
  return false;
}

void XieWriteTechniqueEntry(const TechniqueGroup &group, const TechniqueEntry &entry, bool swapped,
                            std::vector<uint8_t> &out) {
  // The buffer may already hold earlier records, so the padding at the end is measured from this
  // record's own start.
  size_t start = out.size();
  out.push_back(NeedsParams(entry) ? 1 : 0);
  out.push_back(group.group);
  Append16(out, entry.number, swapped);
  out.push_back(entry.speed);
  out.push_back(entry.nameLength);
  out.insert(out.end(), 2, 0);
  out.insert(out.end(), entry.name, entry.name + entry.nameLength);
  // Fills up with zeros to the size counted at start-up: "YCC" has 8 + 3 = 11 bytes and gets one
  // more. With recordWords still 0 this would cut the record away instead.
  out.resize(start + size_t(entry.recordWords) * 4, 0);
}

// Selector 0 writes the defaults, 1 writes all groups and another value the group of that number,
// or nothing if there is none. These cases must stay in step with the sums in XieInitTechniques,
// from which the reply's length is taken.
void XieWriteTechniqueGroup(uint8_t selector, bool swapped, std::vector<uint8_t> &out) {
  for (int g = 0; g < XieTechniques.groupCount; g++) {
    const TechniqueGroup &group = XieTechniques.groups[g];
    if (selector == 0) {
      if (group.defaultNumber) XieWriteTechniqueEntry(group, group.entries[group.defaultIndex], swapped, out);
    } else if (selector == 1 || selector == group.group) {
      for (int i = 0; i < group.count; i++) XieWriteTechniqueEntry(group, group.entries[i], swapped, out);
    }
  }
}
