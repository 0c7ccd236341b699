// The five row fillers behind the banked box fill, one per reduced raster
// op, over the shared row fill.
#include "vga256.h"
#include "vga256_row_fill.h"

using namespace vga256::row_fill;


// Each filler fixes the raster op of FillRows and returns the address where the next row would
// start, or p unchanged when rows or firstWidth is not positive. The caller replicates the pixel
// value through a and b.
uint8_t *vga256FillRowsCopy(uint8_t *p, uint32_t a, uint32_t b, int rows, int firstWidth, int width, int gap) {
  return FillRows<CopyOp>(p, a, b, rows, firstWidth, width, gap);
}
uint8_t *vga256FillRowsAnd(uint8_t *p, uint32_t a, uint32_t b, int rows, int firstWidth, int width, int gap) {
  return FillRows<AndOp>(p, a, b, rows, firstWidth, width, gap);
}
uint8_t *vga256FillRowsXor(uint8_t *p, uint32_t a, uint32_t b, int rows, int firstWidth, int width, int gap) {
  return FillRows<XorOp>(p, a, b, rows, firstWidth, width, gap);
}
uint8_t *vga256FillRowsOr(uint8_t *p, uint32_t a, uint32_t b, int rows, int firstWidth, int width, int gap) {
  return FillRows<OrOp>(p, a, b, rows, firstWidth, width, gap);
}
// The one op that reads b: a = 0 stores b, a of all ones xors b in.
uint8_t *vga256FillRowsGeneral(uint8_t *p, uint32_t a, uint32_t b, int rows, int firstWidth, int width, int gap) {
  return FillRows<GeneralOp>(p, a, b, rows, firstWidth, width, gap);
}
