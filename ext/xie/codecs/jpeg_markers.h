// The JPEG codec's marker layer: the reader that turns the interchange
// format's header segments into the decompressor record, and the writer
// that emits the compressor's headers and trailer through checkpoints.
#pragma once
#include "ext/xie/codecs/jpeg_records.h"

enum JpegMarker : int {
  JpegSof0 = 0xC0, JpegSof1 = 0xC1, JpegDht = 0xC4, JpegDac = 0xCC, JpegRst0 = 0xD0, JpegSoi = 0xD8, JpegEoi = 0xD9,
  JpegSos = 0xDA, JpegDqt = 0xDB, JpegDri = 0xDD, JpegApp0 = 0xE0, JpegTem = 0x01,
};

// Reader.  Each returns 0, JpegSuspended or JpegFailed.
int JpegReadFileHeader(JpegDecompressInfo *);
int JpegReadScanHeader(JpegDecompressInfo *);
int JpegResyncToRestart(JpegDecompressInfo *, int marker);
// The next marker code, or JpegSuspended.  Bytes passed over before a marker
// are gone for good: the mark follows them.
int JpegNextMarker(JpegDecompressInfo *);
int JpegProcessTables(JpegDecompressInfo *);
int JpegGet2Bytes(JpegDecompressInfo *);
void JpegSetInputMark(JpegDecompressInfo *);
void JpegRewindToMark(JpegDecompressInfo *);

// Writer.  The three writers return 0, 2 (suspended) or JpegFailed; the
// emitters 0, JpegSuspended or JpegFailed.
int JpegWriteFileHeader(JpegCompressInfo *);
int JpegWriteScanHeader(JpegCompressInfo *);
int JpegWriteFileTrailer(JpegCompressInfo *);
int JpegWriteCheckpoint(JpegCompressInfo *, int step);
int JpegEmitMarker(JpegCompressInfo *, int code);
int JpegEmit2Bytes(JpegCompressInfo *, int value);
int JpegEmitDqt(JpegCompressInfo *, int table);
int JpegEmitDht(JpegCompressInfo *, int table, bool ac);
int JpegEmitSof(JpegCompressInfo *, int marker);
int JpegEmitSos(JpegCompressInfo *);
int JpegEmitJfifApp0(JpegCompressInfo *);
