// Strips and the element run-time records they flow through: a strip is a
// run of consecutive units of one band in one buffer (lines of a pixel band,
// bytes of anything else), shared between consumers by reference-counted
// clones.  Elements read inputs and write outputs through band states in
// their ElementPrivate and call the strip manager (StripOps) for every
// strip they touch; the client-data requests use FloClientDataOps.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ext/xie/protocol/photoflo.h"
#include "ext/xie/xie_list.h"

struct ElementInputState;

constexpr uint32_t XieStandardStripSize = 8192;
// The largest strip buffer made for a run of units (a bit offset into it
// must still fit 32 bits); larger runs are refused with FloAlloc.
constexpr uint64_t XieMaxStripBytes = uint64_t(1) << 28;
// All strip data held at once, every flo's and every stored resource's
// together; a buffer past it is refused as an allocation that failed
// (FloAlloc), so that a flo making more output than its client takes
// cannot use up the server's memory, and the count of held bytes stays
// within 32 bits.
constexpr uint64_t XieMaxHeldStripBytes = uint64_t(1) << 30;
// The widest pixel line an element makes.  An element makes each output
// line whole in one activation, so the width bounds the work of one turn
// (the budget cannot split a line); an element whose output is wider is
// refused when the flo is validated, as an allocation that cannot be made
// (FloAlloc).  A line of 1-bit pixels at the strip limit would be 2^31
// pixels, tens of seconds of area sampling with every client waiting.
constexpr uint32_t XieMaxLinePixels = uint32_t(1) << 20;
// Pixels a strip may carry before its delivery charges the pass's budget
// one more unit for each as many again: a pass of wide lines ends after
// about as many pixels as one of standard strips.
constexpr uint32_t XiePixelsPerWorkUnit = uint32_t(1) << 16;

struct XieStrip : XieLink {  // in one list at most; next null in none
  XieStrip *parent;          // the strip whose data this clone shares
  const BandFormat *format;
  uint32_t refCount;
  uint8_t notOwned;  // the data is someone else's (request data): never freed here
  uint8_t isPixel;
  uint8_t final;     // holds the band's last unit
  uint8_t standard;  // buffer of exactly the standard size: cached with the record
  uint32_t first, last, units;
  uint32_t bitOffset;  // bits taken from the front of the data (unit `first` starts there)
  uint32_t bufSize;
  uint8_t *data;
};

// One band of an element's input or output.
struct ElementBandState {
  XieLink strips;  // in unit order
  XieStrip *curStrip;
  uint8_t *lineAddr;    // address of unit `current`, or null
  uint32_t firstAvail;  // first unit still held
  uint32_t stripFirst;  // first available unit of curStrip
  uint32_t current;     // advanced by the element
  uint32_t stripEnd;    // curStrip's last unit + 1
  uint32_t availEnd;    // one past the last unit received or produced
  uint32_t pitch;       // bytes per unit
  uint32_t lineArrayCount;
  uint8_t **lineArray;
  uint32_t threshold;  // input: queued units at which the band is ready
  uint32_t queued;     // held and not yet released: availEnd - firstAvail
  uint8_t replicate;   // input band 0: bands 1 and 2 that get a copy of each strip
  uint8_t band;
  uint8_t final;
  uint8_t isInput;
  ElementInputState *inputState;
  BandFormat *format;
  ElementBandState *reuseSource;  // output: the input band it may overwrite in place
  // Where a process domain walk stands on this output band: the ROI line
  // record or plane line, the next run or plane bit, the output position
  // reached, and for ROI runs the output position where the next run's gap
  // begins (64 bits: offsets and gaps add up past 32).
  const void *domainCursor;
  uint32_t domainIndex;
  int32_t domainX;
  int64_t domainRunStart;
  uint8_t domainOutside, domainInside, domainNone;
};

// Band masks (bit n = band n) of one input.
struct ElementInputState {
  uint8_t active;   // still expects data
  uint8_t ready;    // queued >= threshold
  uint8_t pending;  // holds or will receive data
  uint8_t enabled;  // counts for readiness
  uint8_t bypass;   // strips go straight on to the element's consumers
  uint8_t keep;     // released strips are handed on to the consumers
  ElementInput *input;
  ElementBandState bands[3];
};

struct ProcessDomain {
  const void *data;
  int (*startLine)(Photoflo *flo, ElementPrivate *ep, ElementBandState *band, int purge);
  int32_t (*nextRun)(Photoflo *flo, ElementPrivate *ep, ElementBandState *band);
  int32_t offsetX, offsetY;
};

// An element's run-time record (one zero-filled block with its input states
// and private area).
struct ElementPrivate : XieLink {  // the ready list
  FloElement *element;
  ElementInput *consumers;
  ElementInputState *inputs;
  void *priv;
  uint32_t activeInputs;
  uint8_t inputsAll, bandsAll;  // the readiness rule
  uint8_t scheduled;            // ready bands while on the ready list
  uint8_t openOutputs;
  ElementBandState outputs[3];
  ProcessDomain domain;
};

// One per flo while it has implementations.  A run that used up its work
// budget is linked in the extension's list of runs to go on from the work
// queue (the XieLink); the clients whose requests it ran are not read until
// it stops where an unbounded run would have returned.
struct FloRunState : XieLink {
  Photoflo *flo;
  uint32_t importsAwaiting;  // client import bands still expecting PutClientData
  uint32_t exportsPending;   // client export bands not yet closed and drained
  XieLink readyList;
  XieLink stripCache;       // records with a buffer first
  uint32_t stripSize;       // standard strip size while running, 0 after
  uint32_t progress;        // strips queued since start-up
  uint32_t stallCountdown;  // activations left without a strip moving
  uint32_t stallProgress;   // progress when the countdown was last set
  uint32_t chargedWork;     // work units an element's arithmetic charged in its last activation
  uint8_t shutDown;         // the run's shut-down has been done
  uint32_t heldCount;
  ClientRecord **heldClients;
};

struct FloSchedulerOps {
  int (*run)(Photoflo *flo, ElementPrivate *ep);
  uint8_t (*isReady)(Photoflo *flo, ElementPrivate *ep);
};

struct FloManagerOps {
  int (*link)(Photoflo *flo);
  int (*startup)(Photoflo *flo);
  int (*shutdown)(Photoflo *flo);
  int (*destroy)(Photoflo *flo);
};

struct StripOps {
  uint8_t *(*getDestLines)(Photoflo *flo, ElementPrivate *ep, ElementBandState *band, uint32_t count, int forward);
  uint8_t *(*getDestLine)(Photoflo *flo, ElementPrivate *ep, ElementBandState *band, int forward);
  int (*mapSrcLines)(Photoflo *flo, ElementPrivate *ep, ElementBandState *band, uint32_t index, uint32_t first,
                     uint32_t count, int purge);
  uint8_t *(*getSrcLines)(Photoflo *flo, ElementPrivate *ep, ElementBandState *band, uint32_t count, int purge);
  int (*forwardDestStrips)(Photoflo *flo, ElementPrivate *ep, ElementBandState *band);
  uint8_t *(*releaseSrcLines)(Photoflo *flo, ElementPrivate *ep, ElementBandState *band);
  int (*passStrip)(Photoflo *flo, ElementPrivate *ep, ElementBandState *band, XieStrip *strip);
  int (*loadStripList)(Photoflo *flo, ElementPrivate *ep, ElementBandState *band, XieLink *list);
  int (*stripIsWritable)(Photoflo *flo, ElementPrivate *ep, const XieStrip *strip);
  void (*copyBand)(Photoflo *flo, ElementPrivate *ep, ElementBandState *band);
  void (*disableSrcBand)(Photoflo *flo, ElementPrivate *ep, ElementBandState *band, int purge);
  void (*closeDestBand)(Photoflo *flo, ElementPrivate *ep, ElementBandState *band);
};

struct FloClientDataOps {
  int (*store)(Photoflo *flo, FloElement *element, uint8_t band, uint8_t *data, uint32_t bytes, int final);
  int (*fetch)(Photoflo *flo, FloElement *element, uint8_t band, uint32_t maxBytes, int terminate);
  int (*list)(Photoflo *flo, uint16_t **list, uint16_t *imports, uint16_t *exports);
};

// The strip manager's operations (the vectors' rows, and what else the
// framework calls).
uint8_t *XieGetDestLines(Photoflo *flo, ElementPrivate *ep, ElementBandState *band, uint32_t count, int forward);
uint8_t *XieGetDestLine(Photoflo *flo, ElementPrivate *ep, ElementBandState *band, int forward);
int XieMapSrcLines(Photoflo *flo, ElementPrivate *ep, ElementBandState *band, uint32_t index, uint32_t first,
                   uint32_t count, int purge);
uint8_t *XieGetSrcLines(Photoflo *flo, ElementPrivate *ep, ElementBandState *band, uint32_t count, int purge);
int XieForwardDestStrips(Photoflo *flo, ElementPrivate *ep, ElementBandState *band);
uint8_t *XieReleaseSrcLines(Photoflo *flo, ElementPrivate *ep, ElementBandState *band);
int XiePassStrip(Photoflo *flo, ElementPrivate *ep, ElementBandState *band, XieStrip *strip);
// Every strip an input band holds goes on as output band `out`'s, each
// released as it goes; 0 when one could not be handed on.
int XiePassStrips(Photoflo *flo, ElementPrivate *ep, ElementBandState *in, ElementBandState *out);
int XieLoadStripList(Photoflo *flo, ElementPrivate *ep, ElementBandState *band, XieLink *list);
int XieStripIsWritable(Photoflo *flo, ElementPrivate *ep, const XieStrip *strip);
void XieCopyBand(Photoflo *flo, ElementPrivate *ep, ElementBandState *band);
void XieDisableSrcBand(Photoflo *flo, ElementPrivate *ep, ElementBandState *band, int purge);
void XieCloseDestBand(Photoflo *flo, ElementPrivate *ep, ElementBandState *band);

int XieStoreClientData(Photoflo *flo, FloElement *element, uint8_t band, uint8_t *data, uint32_t bytes, int final);
int XieFetchClientData(Photoflo *flo, FloElement *element, uint8_t band, uint32_t maxBytes, int terminate);
int XieListPendingElements(Photoflo *flo, uint16_t **list, uint16_t *imports, uint16_t *exports);

extern const StripOps XieStripOps;
extern const FloClientDataOps XieClientDataOps;
// Sets both vectors, empties the strip cache, standard size 8192, progress 0
// (the flo has its FloRunState).
void XieInstallStripManager(Photoflo *flo);
// At shut-down: nothing is standard any more and every cached record and
// buffer goes back to the allocator.
void XieEmptyStripCache(Photoflo *flo);

XieStrip *XieAllocStrip(Photoflo *flo, const BandFormat *format, uint32_t first, uint32_t count, uint32_t bufSize,
                        bool withBuffer);
XieStrip *XieCloneStrip(Photoflo *flo, XieStrip *strip);
// A cleared buffer counted in the held strip bytes; null past the limit.
uint8_t *XieNewStripBuffer(uint32_t size);
std::nullptr_t XieFreeStrip(Photoflo *flo, XieStrip *strip);
uint8_t XieDeliverStrip(Photoflo *flo, ElementPrivate *producer, XieStrip *strip);
XieStrip *XieFindReusableStrip(Photoflo *flo, ElementPrivate *ep, ElementBandState *band);
XieStrip *XieJoinStrips(Photoflo *flo, ElementPrivate *ep, ElementBandState *band, XieStrip *strip, uint32_t count);
void XieRechunkStrip(Photoflo *flo, ElementPrivate *ep, XieStrip *strip);
// Stored lists (resources): detached from their flo, each strip owning its
// data; 0 when a private copy could not be made.
int XieDetachStripList(XieLink *list, XieLink *destination);
void XieFreeStripList(XieLink *list);

// Whether every line of an output band has been made.
inline bool XieOutputComplete(const ElementBandState &out) { return out.format && out.current >= out.format->height; }

// The address of a unit of a strip.
inline uint8_t *XieUnitAddress(const XieStrip *strip, uint32_t unit, uint32_t pitch) {
  return strip->data + strip->bitOffset / 8 + size_t(unit - strip->first) * pitch;
}
// One past a strip's last unit, in 64 bits (a strip of 0 units ends at first).
inline uint64_t XieStripEnd(const XieStrip *strip) { return uint64_t(strip->first) + strip->units; }
