// The parameters of the decode techniques (ImportClientPhoto, a photomap's
// stored data) and the encode techniques (ExportClientPhoto,
// ExportPhotomap): their copy and check procedures, the record in which a
// photo export keeps its encoding, the translation of encode parameters
// into the decode parameters a photomap stores, and the test whether an
// import already holds data in the encoding an export asks for.
#pragma once
#include <cstdint>

#include "ext/xie/protocol/photoflo.h"

struct Photomap;

enum CodingTechnique : uint16_t {
  TechniqueServerChoice = 1,  // ExportPhotomap only: the server picks
  TechniqueUncompressedSingle = 2,
  TechniqueUncompressedTriple = 3,
  TechniqueG31D = 4,
  TechniqueG32D = 6,
  TechniqueG42D = 8,
  TechniqueJpegBaseline = 10,
  TechniqueTIFF2 = 14,
  TechniquePackBits = 16,
};
// CCITT G3 1D, G3 2D, G4, TIFF-2 and PackBits: bitonal codings with one
// parameter word.
inline bool XieIsFaxTechnique(uint16_t number) {
  return number == TechniqueG31D || number == TechniqueG32D || number == TechniqueG42D || number == TechniqueTIFF2 ||
         number == TechniquePackBits;
}

// The parameter block of ExportClientPhoto and ExportPhotomap.
struct ExportEncoding {
  XieParamHeader header;
  Photomap *photomap;        // ExportPhotomap: the record held during the run
  uint8_t ownsEncodeParams;  // encodeParams is a block of the element's own
  uint8_t passThrough;       // the data goes out or is stored as it arrives
  uint8_t serverChosen;      // the encoding was chosen by the server
  uint16_t encodeTechnique;
  uint16_t encodeParamsLength;  // bytes
  void *encodeParams;
  uint16_t decodeTechnique;
  uint16_t decodeParamsLength;  // bytes
  void *decodeParams;           // a counted block, what a photomap stores
  void *extraData;
};

// JPEG-BASELINE encode: the three tables inside the element's parameters
// (null when a table's length is 0).
struct JpegEncodeTables {
  XieParamHeader header;
  const uint8_t *quantisation, *ac, *dc;
  uint16_t quantisationLength, acLength, dcLength;
};

// Copy procedures (TechniqueCopyProc).  The decode techniques take their
// bytes as they are and need none.
bool CopyEncodeG32DParams(Photoflo *flo, FloElement *element, uint8_t *params, uint16_t words, bool isDefault);
bool CopyEncodeJPEGBaselineParams(Photoflo *flo, FloElement *element, uint8_t *params, uint16_t words, bool isDefault);

// Check procedures (TechniqueCheckProc): decode checks complete the input
// formats of an ImportClientPhoto and set its outputs; encode checks set the
// encoded output formats of a photo export from its source's.
bool CheckDecodeUncompressedSingleParams(Photoflo *flo, FloElement *element, const uint8_t *definition, void *params);
bool CheckDecodeUncompressedTripleParams(Photoflo *flo, FloElement *element, const uint8_t *definition, void *params);
bool CheckDecodeFaxParams(Photoflo *flo, FloElement *element, const uint8_t *definition, void *params);
bool CheckDecodeJPEGBaselineParams(Photoflo *flo, FloElement *element, const uint8_t *definition, void *params);
bool CheckEncodeUncompressedSingleParams(Photoflo *flo, FloElement *element, const uint8_t *definition, void *params);
bool CheckEncodeUncompressedTripleParams(Photoflo *flo, FloElement *element, const uint8_t *definition, void *params);
bool CheckEncodeFaxParams(Photoflo *flo, FloElement *element, const uint8_t *definition, void *params);
bool CheckEncodeJPEGBaselineParams(Photoflo *flo, FloElement *element, const uint8_t *definition, void *params);

// Scanline pads in bytes: 0 (none) or a power of two up to 16.
inline bool XieScanlinePadAcceptable(uint8_t pad) { return pad == 0 || (pad <= 16 && (pad & (pad - 1)) == 0); }
// Bits of a line: stride x width + left pad, padded to the scanline pad;
// false when that passes 32 bits.
bool XieLinePitch(uint32_t stride, uint32_t width, uint32_t leftPad, uint8_t pad, uint32_t *pitch);

// On a photo export: fills the decode fields of its ExportEncoding from the
// encode fields (FloImplementation for an encoding a photomap cannot
// describe, FloAlloc without memory).
bool XieEncodeToDecodeParams(Photoflo *flo, FloElement *element);
// The decode fields of a photo export's ExportEncoding replaced by a
// counted copy of `length` bytes; false with FloAlloc without memory.
bool XieSetDecodeParams(Photoflo *flo, FloElement *element, uint16_t technique, const uint8_t *bytes, uint16_t length);
// True when the export's source is an import holding data in exactly the
// encoding the export's decode fields describe.
bool XieSameEncoding(Photoflo *flo, FloElement *element);
