// Weak stand-ins for the OS layer's stop and resume of a client's reading,
// so that the sleeping-client tests link before the connection code exists.
// The real definitions, once linked, take precedence.
#include "client.h"

__attribute__((weak)) void StopReadingClient(ClientRecord *) {}
__attribute__((weak)) void ResumeReadingClient(ClientRecord *) {}
