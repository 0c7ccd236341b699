// An element made on the fly by a primitive that is drawn as other
// primitives (meshes as triangle strips, sets of fill-area sets as fill-area
// sets): the element header and its form in one record, with vertex lists
// of its own that live only for the call.
#pragma once
#include <cstddef>

#include "ext/pex/dd/structure.h"
#include "ext/pex/mi/oc_forms.h"
#include "ext/pex/mi/scratch_lists.h"

template <typename Form>
struct miTemporaryElement {
  ddElement header = {};
  Form form = {};

  explicit miTemporaryElement(uint16_t type) { header.elementType = type; }
  ~miTemporaryElement() { miFreeScratchSet(&form.points); }
  miTemporaryElement(const miTemporaryElement &) = delete;
  miTemporaryElement &operator=(const miTemporaryElement &) = delete;
  // Runs the element through the render column of the output-command table.
  int Render(ddRenderer *renderer) {
    static_assert(offsetof(miTemporaryElement, form) == sizeof(ddElement));
    return miOCProcTables[header.elementType].render(renderer, &header);
  }
};
