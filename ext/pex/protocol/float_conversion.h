// The procedures that fill a client's conversion slots: 16- and 32-bit byte
// swaps and the float converters between IEEE 754 single (the server's
// form) and DEC F-floating, each rewriting one field where it lies.
#pragma once
#include <cstdint>

// One field converted in place.
using PEXFieldProc = void (*)(uint8_t *field);

void PEXSwap2(uint8_t *field);
void PEXSwap4(uint8_t *field);
void PEXSwapFloat(uint8_t *field);
// Request direction: a DEC value (the 32-bit word in the server's byte
// order) becomes IEEE; the swapped form reverses the bytes first.
void PEXDecFToIeee(uint8_t *field);
void PEXSwapDecFToIeee(uint8_t *field);
// Reply direction: an IEEE value becomes DEC; the swapped form reverses the
// bytes of the DEC word afterwards, for a client of the other byte order.
void PEXIeeeToDecF(uint8_t *field);
void PEXIeeeToSwappedDecF(uint8_t *field);

// The same mappings on 32-bit words, for the procedures above and their tests.
uint32_t PEXDecFBitsToIeee(uint32_t dec);
uint32_t PEXIeeeBitsToDecF(uint32_t ieee);

// The largest DEC magnitude (exponent 255, every fraction bit set).
constexpr uint32_t PEXLargestDecF = 0xffff7fff;
