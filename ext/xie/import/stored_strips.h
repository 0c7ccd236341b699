// What the imports from resources (ImportLUT, ImportROI, ImportPhotomap)
// share: the resource's stored strip lists taken into the element's input
// bands as clones at start-up, so that the run holds its own references
// whatever another run stores into the resource meanwhile, and the passing
// of those strips to the consumers one at a time.
#pragma once
#include <cstdint>

#include "ext/xie/flo/flo_runtime.h"

// Input 0's bands of `mask` set up (those of `bypass` bypassed) and each
// loaded with a clone of every strip of its stored list.
int XieLoadStoredBands(Photoflo *flo, FloElement *element, XieLink *lists, uint8_t mask, uint8_t bypass);
// The first strip held on input band b goes to output band b and is let
// go.  FloAccess when the band holds none though its output is still open.
int XiePassStoredStrip(Photoflo *flo, ElementPrivate *ep, uint8_t band);
