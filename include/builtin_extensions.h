// The start-up procedures of the protocol extensions built into the server.
// RegisterExtensions calls them once per generation in a fixed order, which
// fixes each extension's major opcode; each registers itself with the
// extension registry and takes its own resource types, events and errors.
#pragma once

void shapeInit();
void PEXExtensionInit();
void mbufInit();
void xtestInit();
void sundryInit();
void saverInit();
void XieExtensionInit();
void syncInit();
void xcmiscInit();
void vidModeInit();
