// The pipeline-context resource: a block of pipeline attributes that
// renderers read afresh each time they begin rendering, and the renderers
// that use it (they enter and leave the list themselves).
#pragma once
#include <cstdint>

#include "ext/pex/dd/pipeline_attributes.h"
#include "resource.h"

struct PEXTypedList;

// The value registered under PEX.pipelineContextType.
struct ddPipelineContext {
  uint32_t pcId;
  PEXTypedList *rendRefs;
  ddPipelineAttributes *pPCAttr;  // always &attributes
  ddPipelineAttributes attributes;
};

// The resource's delete procedure: every renderer drops the context, then
// the context and everything its block owns go.
int PEXDeletePipelineContextResource(void *context, ResourceId id);
