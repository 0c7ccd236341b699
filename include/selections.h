// Selections: the owners of named selections, per generation, their
// requests and the clean-up when an owner window or client goes away.
#pragma once
#include <cstdint>

#include "server_time.h"

struct ClientRecord;
struct WindowRecord;

struct SelectionRecord {
  uint32_t selection;
  ServerTime lastChange;
  uint32_t ownerWindowId;  // 0 for none
  WindowRecord *ownerWindow;
  ClientRecord *ownerClient;
};
extern SelectionRecord *Selections;
extern int SelectionCount;

int HandleSetSelectionOwner(ClientRecord *client);
int HandleGetSelectionOwner(ClientRecord *client);
int HandleConvertSelection(ClientRecord *client);
// Empties the selection table (at the start of each dispatch loop).
void ClearSelections();
void ReleaseWindowSelections(WindowRecord *window);
void ReleaseClientSelections(ClientRecord *client);
