// The storage encoding of an ExportPhotomap whose client left the choice to
// the server: uncompressed in the server's own layouts, the source's own
// coding, or PackBits for bitonal data, by the preference the client gave
// and by what the source holds; and the writers that put the choice into
// the export's encoding record.
#include <cstring>

#include "ext/xie/flo/flo_runtime.h"
#include "ext/xie/protocol/coding_params.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/import_elements.h"
#include "ext/xie/protocol/xie_memory.h"

namespace {

// ExportPhotomap: technique words at 14, the parameters (the preference
// byte) from 16.
constexpr uint32_t WordsOffset = 14, ParamsOffset = 16;

enum Preference : uint8_t { PreferDefault = 0, PreferSource = 1, PreferUncompressed = 2 };

FloElement *SourceOf(const FloElement *element) {
  return element->inputCount ? element->inputs[0].srcElement : nullptr;
}

bool Bitonal(const FloElement *source) { return source->bandCount == 1 && source->outFormats[0].levels == 2; }

ServerEncodingWriter Choose(const FloElement *element, const FloElement *source) {
  uint8_t preference = XieField16(element, WordsOffset) ? element->definition[ParamsOffset] : uint8_t(PreferDefault);
  if (preference == PreferDefault || preference == PreferUncompressed) return XieServerEncodeUncompressed;
  if (preference != PreferSource) return nullptr;
  uint16_t technique;
  uint32_t bytes;
  if (!XieGetSourceDecodeParams(source, &technique, &bytes))
    return Bitonal(source) ? XieServerEncodePackBits : XieServerEncodeUncompressed;
  if (technique == TechniqueUncompressedSingle)
    return source->outFormats[0].levels == 2 ? XieServerEncodePackBits : XieServerEncodeUncompressed;
  if (technique == TechniqueUncompressedTriple) return XieServerEncodeUncompressed;
  if (XieIsFaxTechnique(technique) || technique == TechniqueJpegBaseline) return XieServerEncodeAsSource;
  return nullptr;
}

// The export takes the formats of the data it will store: the source's
// encoded input when the source's coding is kept, else its output.
void TakeFormats(FloElement *element, const FloElement *source, bool asSource) {
  ElementInput &input = element->inputs[0];
  const BandFormat *formats = asSource ? source->inputs[0].formats : source->outFormats;
  uint8_t bands = asSource ? source->inputs[0].bandCount : source->bandCount;
  input.bandCount = element->bandCount = bands;
  for (int b = 0; b < 3; b++) input.formats[b] = element->outFormats[b] = formats[b];
}

// The encoding is the server's choice itself: nothing to encode.
void KeepServerChoice(ExportEncoding *encoding) {
  if (encoding->ownsEncodeParams) encoding->encodeParams = XieCountedFree(encoding->encodeParams);
  encoding->ownsEncodeParams = 0;
  encoding->encodeTechnique = TechniqueServerChoice;
  encoding->encodeParams = nullptr;
  encoding->encodeParamsLength = 0;
  encoding->passThrough = 1;
}

// PackBits or G4 with the most significant bit first (encoded order 2).
int EncodeBitonal(Photoflo *flo, FloElement *element, uint16_t technique) {
  auto *encoding = XieParams<ExportEncoding>(element);
  auto *params = static_cast<uint8_t *>(XieAllocForElement(flo, element, 4));
  if (!params) return 0;
  params[0] = 2;  // the rest stays cleared
  if (encoding->ownsEncodeParams) XieCountedFree(encoding->encodeParams);
  encoding->encodeParams = params;
  encoding->ownsEncodeParams = 1;
  encoding->encodeParamsLength = 4;
  encoding->encodeTechnique = technique;
  encoding->passThrough = 0;
  element->outFormats[0].dataClass = BandClassStream;
  element->outFormats[0].interleave = 0;
  return XieEncodeToDecodeParams(flo, element);
}

}  // namespace

ServerEncodingWriter XieChooseServerEncoding(Photoflo *flo, FloElement *element) {
  FloElement *source = SourceOf(element);
  if (!source || !XieParams<ExportEncoding>(element)) return nullptr;
  for (int b = 0; b < source->bandCount && b < 3; b++)
    if (!IsPixelClass(source->outFormats[b].dataClass)) {
      XieSetElementFloError(flo, element, FloErrorMatch);
      return nullptr;
    }
  ServerEncodingWriter writer = Choose(element, source);
  if (!writer) return nullptr;
  TakeFormats(element, source, writer == XieServerEncodeAsSource);
  XieParams<ExportEncoding>(element)->serverChosen = 1;
  return writer;
}

// The server's own layouts: least significant bit and byte first, lines
// padded to 32 bits, bands one after another.
int XieServerEncodeUncompressed(Photoflo *flo, FloElement *element) {
  auto *encoding = XieParams<ExportEncoding>(element);
  KeepServerChoice(encoding);
  const BandFormat *f = element->inputs[0].formats;
  if (element->inputs[0].bandCount == 1) {
    const uint8_t single[8] = {1, 1, uint8_t(f[0].stride), 0, 4, 0, 0, 0};
    return XieSetDecodeParams(flo, element, TechniqueUncompressedSingle, single, sizeof single);
  }
  const uint8_t triple[16] = {
      0, 0, 0, 1, uint8_t(f[0].stride), uint8_t(f[1].stride), uint8_t(f[2].stride), 1, 4, 4, 4, 1, 2, 0, 0, 0};
  return XieSetDecodeParams(flo, element, TechniqueUncompressedTriple, triple, sizeof triple);
}

int XieServerEncodeAsSource(Photoflo *flo, FloElement *element) {
  auto *encoding = XieParams<ExportEncoding>(element);
  KeepServerChoice(encoding);
  uint16_t technique;
  uint32_t bytes;
  const uint8_t *params = XieGetSourceDecodeParams(SourceOf(element), &technique, &bytes);
  if (!params || bytes > UINT16_MAX) {
    XieSetElementFloError(flo, element, FloErrorImplementation);
    return 0;
  }
  return XieSetDecodeParams(flo, element, technique, params, uint16_t(bytes));
}

int XieServerEncodePackBits(Photoflo *flo, FloElement *element) {
  return EncodeBitonal(flo, element, TechniquePackBits);
}

int XieServerEncodeG42D(Photoflo *flo, FloElement *element) { return EncodeBitonal(flo, element, TechniqueG42D); }
