// Creation of depth-1 GCs: every screen hands its depth-1 GCs here, whatever
// its own depth.  The first validation fills in what creation leaves.
#include "monofb.h"

bool monofbCreateGC(GCRecord *gc) {
  gc->clientClip = nullptr;
  gc->clipKind = ClipNone;
  gc->funcs = &monofbFuncs;
  gc->ops = &monofbPrebuiltOps[4];
  // The generic code adds the drawable's origin before calling the span ops.
  gc->translate = 1;
  monofbGCPrivate *priv = monofbPrivateOf(gc);
  priv->rop = monofbSimplifyRop(gc->function, gc->foreground);
  priv->flags = monofbGCExposures;
  priv->rotatedPixmap = nullptr;
  priv->compositeClip = nullptr;
  priv->fillArea = monofbFillAreaInvert;
  return true;
}
