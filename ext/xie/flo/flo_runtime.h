// The run time of a photoflo's implementations: the element run-time
// records and their band states, the flo manager that links, starts, shuts
// down and destroys a flo's implementations, the scheduler that activates
// elements while data moves (a bounded pass, continued from the work queue
// when its budget is spent), and the choice of an implementation for every
// element before a changed flo is linked.
#pragma once
#include <cstdint>

#include "ext/xie/flo/strips.h"
#include "ext/xie/protocol/techniques.h"

// Element run-time records.  Each returns 1, or 0 with a flo error recorded.
// The ElementPrivate, its input states and `privateBytes` of private area
// (8-byte aligned) are one zero-filled block.
int XieCreateElementPrivate(Photoflo *flo, FloElement *element, uint32_t privateBytes, bool inputsAll, bool bandsAll);
// Every band of every input, none bypassed.
int XieInitAllInputs(Photoflo *flo, FloElement *element, uint32_t arrayEntries, uint32_t threshold);
int XieInitInputBands(Photoflo *flo, FloElement *element, ElementInputState *input, uint32_t arrayEntries,
                      uint32_t threshold, uint8_t bandMask, uint8_t bypassMask);
// reuseInput: the input whose bands the outputs may overwrite in place, or -1.
int XieInitOutputBands(Photoflo *flo, FloElement *element, uint32_t arrayEntries, int reuseInput);
int XieInitBand(Photoflo *flo, FloElement *element, ElementBandState *band, uint32_t arrayEntries, uint32_t threshold,
                int reuseInput);
// Resets cope with band states that were never set up.
void XieResetInputBands(FloElement *element);
void XieResetOutputBands(FloElement *element);
void XieResetBand(ElementBandState *band);
// The usual reset (input bands, then output bands) and destroy (the block
// freed, the private pointer and every operation slot cleared).
int XieResetElement(Photoflo *flo, FloElement *element);
int XieDestroyElement(Photoflo *flo, FloElement *element);

// The flo manager (one vector for every flo).  Shut-down does its work once
// per run: a second call, from any path, changes nothing.
extern const FloManagerOps XieFloManager;
void XieInstallFloManager(Photoflo *flo);
int XieFloLink(Photoflo *flo);
int XieFloStartup(Photoflo *flo);
int XieFloShutdown(Photoflo *flo);
int XieFloDestroy(Photoflo *flo);

// The scheduler.  A run returns the flo's active flag; one that spent its
// work budget returns 1 with the run continuing from the work queue.
extern const FloSchedulerOps XieScheduler;
void XieInstallScheduler(Photoflo *flo);
int XieSchedulerRun(Photoflo *flo, ElementPrivate *ep);
uint8_t XieElementIsReady(Photoflo *flo, ElementPrivate *ep);
// An element whose arithmetic per strip is large charges it to the pass's
// budget (units as the budget counts them, saturating), so that a run of
// heavy activations goes on from the work queue like one that moves many
// strips.
void XieChargeWork(Photoflo *flo, uint64_t units);

// Runs continued from the work queue.  XieContinueRunLater links the run
// (once) and stops reading `holding` (when given) until the run stops; 0
// with FloAlloc recorded when that cannot be had.  XieEndContinuation
// unlinks it and resumes the clients it held.
int XieContinueRunLater(Photoflo *flo, ClientRecord *holding);
void XieEndContinuation(Photoflo *flo);
bool XieRunIsContinuing(const Photoflo *flo);
// One more pass of the run; false once it stopped (waiting, finished or
// failed; a finished or failed run has been finished).
bool XieContinueRun(Photoflo *flo);
// Every held list forgets a client that goes.
void XieRunsForgetClient(ClientRecord *client);

// Implementation choice.  A selector row holds the vectors it chooses
// among (their meaning is the selector's); a chosen vector that is null is
// an implementation not built: FloImplementation.
struct ElementVectors {
  const ElementOps *vector[5];
};
struct ElementSelector {
  int (*choose)(Photoflo *flo, FloElement *element, const ElementVectors &vectors);
  ElementVectors vectors;
};
// By element type 0 to XieLastElementType; tests may point
// XieElementSelectors at a table of their own.
extern const ElementSelector XieStandardElementSelectors[XieLastElementType + 1];
extern const ElementSelector *XieElementSelectors;
// The vector meanings of the photo imports, photo exports, Dither and
// Geometry rows.
enum PhotoImportVector {
  ImportStreamVector,
  ImportSingleVector,
  ImportTripleVector,
  ImportFaxVector,
  ImportJpegVector
};
enum PhotoExportVector {
  ExportUnchangedVector,
  ExportSingleVector,
  ExportTripleVector,
  ExportFaxVector,
  ExportJpegVector
};
int XieChooseImplementations(Photoflo *flo);
// Output bands some consumer reads as pixels, or as an encoded stream.
uint8_t XieBandsNeedingPixels(Photoflo *flo, const FloElement *element);
uint8_t XieBandsTakingStream(Photoflo *flo, const FloElement *element);

// The storage encoding of an ExportPhotomap whose client left the choice
// to the server: the writer of the chosen encoding, or null (with FloMatch
// recorded for a source the photomap cannot hold).
ServerEncodingWriter XieChooseServerEncoding(Photoflo *flo, FloElement *element);
int XieServerEncodeUncompressed(Photoflo *flo, FloElement *element);
int XieServerEncodeAsSource(Photoflo *flo, FloElement *element);
int XieServerEncodePackBits(Photoflo *flo, FloElement *element);
int XieServerEncodeG42D(Photoflo *flo, FloElement *element);
