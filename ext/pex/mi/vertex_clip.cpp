// Clipping of homogeneous point lists and polylines against the clip volume
// or the model clipping half-spaces.  Points are kept or dropped whole;
// polylines are cut plane by plane, a line that leaves and comes back
// becoming several lists, each crossing interpolating every float part of
// the vertex and carrying the edge flag of the vertex it was computed from.
#include <cstring>

#include "ext/pex/mi/clip_planes.h"
#include "ext/pex/mi/render_pipeline.h"
#include "ext/pex/mi/scratch_lists.h"
#include "x_protocol.h"

namespace {

bool Homogeneous(const miVertexListSet *set) { return (set->vertexType & DD_VERT_COORDINATES) == DD_HOMOGENOUS_POINT; }

bool InsideAll(const miClipPlaneSet &planes, const float *p) {
  for (uint32_t i = 0; i < planes.Count(); i++)
    if (miClipPlane::Outside(planes[i].Distance(p))) return false;
  return true;
}

void StartSet(miVertexListSet *out, const miVertexListSet *in) {
  out->vertexType = in->vertexType;
  out->flags = in->flags;
  out->numLists = 0;
}

// Appends to the run being built: the list at out->numLists.
class RunWriter {
 public:
  RunWriter(miVertexListSet *out, const miVertexLayout &layout) : out_(out), layout_(layout) {}
  int Begin(uint32_t vertices) {
    if (int error = miReserveLists(out_, out_->numLists + 1)) return error;
    list_ = &out_->lists[out_->numLists];
    list_->numPoints = 0;
    return miReservePoints(list_, CheckedSize(vertices) * layout_.size);
  }
  uint8_t *Next() { return list_->points + uint64_t(list_->numPoints++) * layout_.size; }
  void Copy(const uint8_t *v) { std::memcpy(Next(), v, layout_.size); }
  uint32_t Count() const { return list_->numPoints; }
  // The run becomes an output list when it has at least `minimum` vertices.
  void End(uint32_t minimum) {
    if (list_->numPoints >= minimum) out_->numLists++;
  }

 private:
  miVertexListSet *out_;
  const miVertexLayout &layout_;
  miVertexList *list_ = nullptr;
};

int ClipListAgainst(const miClipPlane &plane, const miVertexList &list, const miVertexLayout &layout,
                    RunWriter &run) {
  uint32_t n = list.numPoints;
  if (int error = run.Begin(2 * n)) return error;
  const uint8_t *p = list.points;
  float dp = plane.Distance(reinterpret_cast<const float *>(p));
  if (!miClipPlane::Outside(dp)) run.Copy(p);
  for (uint32_t k = 1; k < n; k++) {
    const uint8_t *q = list.points + uint64_t(k) * layout.size;
    float dq = plane.Distance(reinterpret_cast<const float *>(q));
    bool pIn = !miClipPlane::Outside(dp), qIn = !miClipPlane::Outside(dq);
    if (pIn && qIn) {
      run.Copy(q);
    } else if (qIn) {  // entering
      miWriteCrossing(p, q, dp, dq, layout, run.Next());
      run.Copy(q);
    } else if (pIn) {  // leaving: the run ends here
      miWriteCrossing(q, p, dq, dp, layout, run.Next());
      run.End(2);
      if (int error = run.Begin(n - k + 1)) return error;
    }
    p = q, dp = dq;
  }
  run.End(2);
  return ErrorSuccess;
}

}  // namespace

int miClipPointLists(miDDContext *context, miVertexListSet *in, miVertexListSet **out, miClipMode mode) {
  if (!Homogeneous(in)) return miMalformed;
  const miClipPlaneSet planes = {context, mode};
  const miVertexLayout layout = miVertexLayout::Of(in->vertexType);
  miVertexListSet *o = miNextScratchList(context);
  StartSet(o, in);
  if (int error = miReserveLists(o, in->numLists)) return error;
  for (uint32_t i = 0; i < in->numLists; i++) {
    const miVertexList &from = in->lists[i];
    if (from.numPoints == 0) continue;
    miVertexList &to = o->lists[o->numLists];
    to.numPoints = 0;
    if (int error = miReservePoints(&to, CheckedSize(from.numPoints) * layout.size)) return error;
    for (uint32_t k = 0; k < from.numPoints; k++) {
      const uint8_t *v = from.points + uint64_t(k) * layout.size;
      if (InsideAll(planes, reinterpret_cast<const float *>(v)))
        std::memcpy(to.points + uint64_t(to.numPoints++) * layout.size, v, layout.size);
    }
    if (to.numPoints) o->numLists++;
  }
  *out = o;
  return ErrorSuccess;
}

int miClipPolylines(miDDContext *context, miVertexListSet *in, miVertexListSet **out, miClipMode mode) {
  if (!Homogeneous(in)) return miMalformed;
  const miClipPlaneSet planes = {context, mode};
  *out = in;
  if (planes.Count() == 0) return ErrorSuccess;
  miVertexListSet *ab[2] = {miNextScratchList(context), miNextScratchList(context)};
  const miVertexLayout layout = miVertexLayout::Of(in->vertexType);
  miVertexListSet *from = in;
  for (uint32_t i = 0; i < planes.Count(); i++) {
    miVertexListSet *to = ab[i % 2];
    StartSet(to, from);
    if (int error = miReserveLists(to, from->numLists)) return error;
    RunWriter run(to, layout);
    const miClipPlane plane = planes[i];
    for (uint32_t l = 0; l < from->numLists; l++) {
      if (from->lists[l].numPoints == 0) continue;
      if (int error = ClipListAgainst(plane, from->lists[l], layout, run)) return error;
    }
    from = to;
  }
  *out = from;
  return ErrorSuccess;
}
