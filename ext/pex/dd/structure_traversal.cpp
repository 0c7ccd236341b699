// Executing a stored structure for a renderer: the render procedure of
// ExecuteStructure elements, met in immediate output commands, stored
// elements and networks.
#include "ext/pex/dd/renderer.h"
#include "x_protocol.h"

// SEAM: structure traversal: walking the executed structure's elements
// between a BeginStructure and an EndStructure of the renderer arrives with
// the traversal of stored networks; until then an executed structure draws
// nothing and leaves the state as it was.
int ddExecuteStructureRender(ddRenderer *, ddStructureHandle *) { return ErrorSuccess; }
