// The strip manager's two vectors as a running flo holds them, and their
// installation at the start of every run.
#include "ext/xie/flo/strips.h"

const StripOps XieStripOps = {
    .getDestLines = XieGetDestLines,
    .getDestLine = XieGetDestLine,
    .mapSrcLines = XieMapSrcLines,
    .getSrcLines = XieGetSrcLines,
    .forwardDestStrips = XieForwardDestStrips,
    .releaseSrcLines = XieReleaseSrcLines,
    .passStrip = XiePassStrip,
    .loadStripList = XieLoadStripList,
    .stripIsWritable = XieStripIsWritable,
    .copyBand = XieCopyBand,
    .disableSrcBand = XieDisableSrcBand,
    .closeDestBand = XieCloseDestBand,
};

const FloClientDataOps XieClientDataOps = {
    .store = XieStoreClientData,
    .fetch = XieFetchClientData,
    .list = XieListPendingElements,
};

void XieInstallStripManager(Photoflo *flo) {
  flo->stripOps = &XieStripOps;
  flo->clientDataOps = &XieClientDataOps;
  FloRunState *run = flo->runState;
  XieEmptyStripCache(flo);
  XieListInit(run->stripCache);
  run->stripSize = XieStandardStripSize;
  run->progress = 0;
}
