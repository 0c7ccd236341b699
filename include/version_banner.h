// The start-up banner: version, protocol, operating system and the
// configured screen drivers.
#pragma once

void PrintVersionBanner();
