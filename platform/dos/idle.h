// The DOS idle call: a program with nothing to do gives up the processor
// for a moment.  Here it sleeps in poll(2) for at most the given time, and
// wakes at once when one of the watched descriptors (the network
// stand-in's sockets, the input sources) is ready, or when an emulated
// device that no descriptor announces has work due.
#pragma once

// Adds a descriptor to the idle call's watch list with the poll(2) events
// to wait for (a descriptor already there gets the new events).
void DosWatchIdleDescriptor(int fd, short events);
void DosUnwatchIdleDescriptor(int fd);

// An emulated device's say in how long the idle call may sleep: the
// milliseconds until it has something for the program (0: now), or a
// negative value for no limit.  A device registers its procedure once.
using DosIdleLimit = int (*)();
void DosAddIdleLimit(DosIdleLimit limit);

// Sleeps for at most `milliseconds`, less when a device limits it;
// returns the number of watched descriptors that are ready (0 when the
// time ran out).
int DosIdle(int milliseconds);
// The poll(2) events a watched descriptor was found ready for when the last
// idle call woke (0 when it was not, or is not watched).
short DosIdleReadyEvents(int fd);
