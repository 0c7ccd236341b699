// Selections: the owners of named selections, per generation.
#pragma once

// Empties the selection table (at the start of each dispatch loop).
void ClearSelections();
