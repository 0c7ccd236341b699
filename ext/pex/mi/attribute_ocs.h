// The traversal procedures of the attribute output commands (types 1-78
// and 104): each writes its attribute into the current state level's
// pipeline attributes and, where the aspect source flags make it
// effective, into the effective attributes, with the further effects of
// bundle indices, transforms, model clipping, the view, name sets and
// structure execution.  The render, pick and search columns of the
// output-command table hold the same procedure for these types.
#pragma once
#include <cstdint>

struct ddRenderer;
struct ddElement;

// Plain attributes, stored by the table of their type.
int miSetAttribute(ddRenderer *renderer, ddElement *element);
int miSetColour(ddRenderer *renderer, ddElement *element);
int miSetBundleIndex(ddRenderer *renderer, ddElement *element);
int miSetAsfValues(ddRenderer *renderer, ddElement *element);
int miSetSurfaceReflAttr(ddRenderer *renderer, ddElement *element);
int miSetLocalTransform(ddRenderer *renderer, ddElement *element);
int miSetGlobalTransform(ddRenderer *renderer, ddElement *element);
int miSetModelClipVolume(ddRenderer *renderer, ddElement *element);
int miRestoreModelClip(ddRenderer *renderer, ddElement *element);
int miSetViewIndex(ddRenderer *renderer, ddElement *element);
int miSetLightState(ddRenderer *renderer, ddElement *element);
int miSetDepthCueIndex(ddRenderer *renderer, ddElement *element);
int miSetParaSurfCharacteristics(ddRenderer *renderer, ddElement *element);
int miUpdateNameSet(ddRenderer *renderer, ddElement *element);
int miExecuteStructure(ddRenderer *renderer, ddElement *element);
int miIgnoreOC(ddRenderer *renderer, ddElement *element);
// Attributes that are kept and inquired but change nothing drawn; they
// print their name while the diagnostic switch is set.
int miTestSetAttribute(ddRenderer *renderer, ddElement *element);
int miTestColourOC(ddRenderer *renderer, ddElement *element);
int miTestGDP(ddRenderer *renderer, ddElement *element);

// 0 from start-up on; nothing in the server sets it.
extern uint32_t miDiagnosticSwitch;
