// Compare at run time: kernels and constants chosen at every start, then
// per output line the process domain's runs (0 outside), the comparison up
// to the narrowest band read (0 beyond it), and once a source ends the
// rest of the output as 0.  A combined comparison of three bands ANDs the
// equality of every selected band into one bit band and inverts it for
// every operator but EQ.
#include <algorithm>

#include "ext/xie/flo/pixel_bits.h"
#include "ext/xie/flo/process_domain.h"
#include "ext/xie/process/compare_kernels.h"
#include "ext/xie/process/pixel_lines.h"
#include "ext/xie/process/process_definitions.h"
#include "ext/xie/process/process_elements.h"
#include "ext/xie/protocol/xie_values.h"

namespace {

enum CompareInput { Source1 = 0, Source2 = 1 };

// The cast relies on CompareCreate having made the private block as an array of three CompareBand
// records, indexed by band number.
CompareBand *BandsOf(FloElement *element) { return static_cast<CompareBand *>(element->runPrivate->priv); }
bool HasSource2(const FloElement *element) { return XieField16(element, FieldSource2) != 0; }
bool Combined(const FloElement *element) {
  return element->definition[FieldCompareCombine] && element->inputs[Source1].bandCount == 3;
}
// Selection bits past source 1's last band are dropped: with one band, a mask of 7 becomes 7 & 1 =
// 1.
uint8_t BandMaskOf(const FloElement *element) {
  return element->definition[FieldCompareBandMask] & uint8_t((1u << element->inputs[Source1].bandCount) - 1);
}
// The source bands read: the selected ones when combined, else one for
// each output band (a one-band source outside the mask still paces its
// output, which is then 0).
uint8_t ReadMaskOf(const FloElement *element) {
  // With the mask 5, a combined comparison reads bands 0 and 2 and leaves band 1 alone; uncombined
  // with three output bands, the result is 7 whatever the mask selects.
  return Combined(element) ? BandMaskOf(element) : uint8_t((1u << element->bandCount) - 1);
}

// Room is made for three records whatever the band count, because CompareInitialize clears all
// three and a combined comparison uses records past its single output band.
int CompareCreate(Photoflo *flo, FloElement *element) {
  return XieCreateElementPrivate(flo, element, uint32_t(sizeof(CompareBand) * 3), true, false);
}

// A line's runs: 0 outside the domain and from `width` on; inside, fill(x, n).
template <typename Fill>
bool CompareLine(Photoflo *flo, ElementPrivate *ep, ElementBandState *out, uint8_t *d, uint32_t width, Fill fill) {
  return XieWalkDomainRuns(
      flo, ep, out,
      [&](uint32_t x, uint32_t n) {
        // The test against `width` comes before the subtraction, which is unsigned and would wrap
        // for a run starting past it. With width 100, a run of 20 at x = 90 gives inside = 10:
        // pixels 90 to 99 are filled and the 10 from 100 on are cleared.
        uint32_t inside = x < width ? std::min(n, width - x) : 0;
        if (inside) fill(x, inside);
        XieClearBits(d, n - inside, x + inside);
      },
      [&](uint32_t x, uint32_t n) { XieClearBits(d, n, x); });
}

// After one source ended, the others are skipped and the rest of the
// output is 0.
void EndBand(Photoflo *flo, ElementPrivate *ep, CompareBand &band, ElementBandState *out,
             std::initializer_list<ElementBandState *> sources) {
  for (ElementBandState *source : sources) XieDisableSrcBand(flo, ep, source, 1);
  // Later activations find this flag and go on zeroing the output instead of asking the disabled
  // sources for lines.
  band.ended = 1;
  XieZeroRestOfBand(flo, ep, out);
}

int CompareActivate(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  CompareBand *bands = BandsOf(element);
  uint8_t selected = BandMaskOf(element);
  bool pair = HasSource2(element);
  for (uint8_t b = 0; b < element->bandCount && b < 3; b++) {
    CompareBand &band = bands[b];
    ElementBandState *out = &ep->outputs[b], *src1 = &ep->inputs[Source1].bands[b];
    if (band.ended) {
      XieZeroRestOfBand(flo, ep, out);
      continue;
    }
    // A band outside the mask still consumes its source lines, so its output advances with them,
    // but each of its runs is cleared and no kernel is called.
    bool on = selected & (1u << b);
    if (!pair) {
      XieProcessLines(flo, ep, src1, out, [&](uint8_t *d, const uint8_t *s) {
        return CompareLine(flo, ep, out, d, band.width, [&](uint32_t x, uint32_t n) {
          if (on)
            band.kernel(d, s, &band, n, x);
          else
            XieClearBits(d, n, x);
        });
      });
      continue;
    }
    ElementBandState *src2 = &ep->inputs[Source2].bands[b];
    SourcesEnd end =
        XieProcessLinePairs(flo, ep, src1, src2, out, [&](uint8_t *d, const uint8_t *s1, const uint8_t *s2) {
          return CompareLine(flo, ep, out, d, band.width, [&](uint32_t x, uint32_t n) {
            if (on)
              band.pairKernel(d, s1, s2, n, x);
            else
              XieClearBits(d, n, x);
          });
        });
    // Either source ending ends the band for both: if source 2 stops after 6 lines and source 1
    // has 10, output lines from the seventh on are 0.
    if (end != SourcesEnd::Waiting) EndBand(flo, ep, band, out, {src1, src2});
  }
  return 1;
}

// The lines of every band a combined comparison reads, taken and moved on
// together.
struct CombinedLines {
  // Six entries hold three bands of two sources. Entry i of `bands` and of `lines` belong
  // together, and with two sources a band's source 1 line is directly followed by its source 2
  // line.
  ElementBandState *bands[6];
  uint8_t *lines[6];
  int count = 0;
  // With no entries this is true, so an empty selection is paced by the destination lines alone.
  bool Present() const {
    for (int i = 0; i < count; i++)
      if (!lines[i]) return false;
    return true;
  }
};

void CombinedRun(FloElement *element, uint8_t *d, const CombinedLines &in, uint32_t x, uint32_t n) {
  const CompareBand *bands = BandsOf(element);
  uint8_t mask = BandMaskOf(element);
  bool pair = HasSource2(element);
  // The run must start as all ones because the equality kernels only clear bits. A pixel equal in
  // band 0 but not in band 2 goes 1, 1, 0 under the mask 5; EQ leaves the 0 and NE turns it into
  // 1.
  XieSetBits(d, n, x);
  // `b` counts bands while `i` counts collected lines, and the two differ once a band is skipped:
  // for the mask 4, band 2 uses entry 0. The order must match the collecting loop in
  // CompareCombineActivate.
  for (int i = 0, b = 0; b < 3; b++) {
    if (!(mask & (1u << b))) continue;
    if (pair)
      bands[b].pairKernel(d, in.lines[i], in.lines[i + 1], n, x);
    else
      bands[b].kernel(d, in.lines[i], &bands[b], n, x);
    i += pair ? 2 : 1;
  }
  // Only this run is inverted, so the zeros outside the domain and beyond the width stay 0 for
  // every operator.
  if (element->definition[FieldOperator] != CompareEQ) XieInvertBits(d, n, x);
}

int CompareCombineActivate(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  // There is one output band, so record 0 carries the width and the ended flag for the whole
  // comparison, even when band 0 is not selected.
  CompareBand &band = BandsOf(element)[0];
  ElementBandState *out = &ep->outputs[0];
  if (band.ended) {
    XieZeroRestOfBand(flo, ep, out);
    return 1;
  }
  CombinedLines in;
  uint8_t mask = BandMaskOf(element);
  for (uint8_t b = 0; b < 3; b++) {
    if (!(mask & (1u << b))) continue;
    for (uint16_t i = 0; i < (HasSource2(element) ? 2 : 1); i++) {
      in.bands[in.count] = &ep->inputs[i].bands[b];
      in.lines[in.count] = XieCurrentSrcLine(flo, ep, in.bands[in.count]);
      in.count++;
    }
  }
  // A destination line is asked for only when every source has a line.
  uint8_t *d = in.Present() ? XieCurrentDestLine(flo, ep, out) : nullptr;
  while (d && in.Present() && !FloFailed(flo) &&
         CompareLine(flo, ep, out, d, band.width, [&](uint32_t x, uint32_t n) { CombinedRun(element, d, in, x, n); })) {
    // All sources step together, which keeps the compared lines at the same row; the loop stops as
    // soon as one of them has no next line.
    for (int i = 0; i < in.count; i++) in.lines[i] = XieNextSrcLine(flo, ep, in.bands[i]);
    d = XieNextDestLine(flo, ep, out);
  }
  bool ended = false;
  for (int i = 0; i < in.count; i++) {
    XieReleaseSrcLines(flo, ep, in.bands[i]);
    // A missing line means the end only if the band is final; otherwise the source merely has no
    // data yet and a later activation carries on.
    ended |= !in.lines[i] && in.bands[i]->final;
  }
  if (ended) {
    for (int i = 0; i < in.count; i++) XieDisableSrcBand(flo, ep, in.bands[i], 1);
    band.ended = 1;
    XieZeroRestOfBand(flo, ep, out);
  }
  return 1;
}

// The band's kernel and constant; its width the narrowest of the bands
// read for its output.
bool SetUpBand(FloElement *element, CompareBand &band, uint8_t b, bool pair, bool combined, double constant) {
  // Source 1's format alone picks the kernel, which then reads source 2 with the same pixel type,
  // so both sources must share a class.
  const BandFormat &format = element->inputs[Source1].formats[b];
  // This also wipes `width` and `ended`, so the width has to be set after this call.
  band = CompareBand{};
  if (!XieChooseCompareKernel(&band, XieClassIndex(format.dataClass), element->definition[FieldOperator], pair,
                              combined))
    return false;
  band.floatConstant = XieConstantToSingle(constant);
  if (format.dataClass < BandClassUnconstrained) band.intConstant = XieConstantToLevel(constant, format.levels);
  return true;
}

uint32_t NarrowestRead(const FloElement *element, uint8_t readMask, uint8_t outBand, bool pair, bool combined) {
  uint32_t width = element->outFormats[outBand].width;
  for (uint8_t b = 0; b < 3; b++) {
    // Uncombined, only the band that feeds this output counts. For source widths 640, 320 and 320
    // and an output of 640, a combined mask of 1 gives 640 and a mask of 3 gives 320.
    if (!(readMask & (1u << b)) || (!combined && b != outBand)) continue;
    for (uint16_t i = 0; i < (pair ? 2 : 1); i++) width = std::min(width, element->inputs[i].formats[b].width);
  }
  return width;
}

int CompareInitialize(Photoflo *flo, FloElement *element) {
  ElementPrivate *ep = element->runPrivate;
  CompareBand *bands = BandsOf(element);
  bool pair = HasSource2(element), combined = Combined(element);
  uint8_t read = ReadMaskOf(element);
  const auto *params = XieParams<ConstantParams>(element);
  // All three records are cleared, not just those read, so that no ended flag survives from an
  // earlier run.
  for (uint8_t b = 0; b < 3; b++) bands[b] = CompareBand{};
  for (uint8_t b = 0; b < element->inputs[Source1].bandCount && b < 3; b++) {
    if (!(read & (1u << b))) continue;
    if (!SetUpBand(element, bands[b], b, pair, combined, pair ? 0 : params->constant[b])) {
      XieSetElementFloError(flo, element, FloErrorImplementation);
      return 0;
    }
  }
  // This follows SetUpBand, which resets the records. For a combined mask of 6 it gives record 0
  // its width although that record has no kernel; CombinedRun skips it.
  for (uint8_t b = 0; b < element->bandCount; b++) bands[b].width = NarrowestRead(element, read, b, pair, combined);
  element->ops.activate = combined ? CompareCombineActivate : CompareActivate;
  ep->bandsAll = combined;
  if (!XieInitInputBands(flo, element, &ep->inputs[Source1], 0, 1, read, 0)) return 0;
  if (pair && !XieInitInputBands(flo, element, &ep->inputs[Source2], 0, 1, read, 0)) return 0;
  // The domain's band mask follows the output bands, not the source bands: 1 for a combined
  // comparison, 7 for three separate ones.
  if (!XieInitProcessDomain(flo, element, XieField16(element, FieldDomainTag),
                            int32_t(XieField32(element, FieldDomainX)), int32_t(XieField32(element, FieldDomainY)),
                            uint8_t((1u << element->bandCount) - 1)))
    return 0;
  return XieInitOutputBands(flo, element, 0, -1);
}

int CompareReset(Photoflo *flo, FloElement *element) {
  XieResetProcessDomain(element);
  return XieResetElement(flo, element);
}

}  // namespace

// The activate entry is only the initial one; CompareInitialize sets the element's own at every
// start.
const ElementOps XieCompareOps = {
    .create = CompareCreate,
    .initialize = CompareInitialize,
    .activate = CompareActivate,
    .reset = CompareReset,
    .destroy = XieDestroyElement,
};
