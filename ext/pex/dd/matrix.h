// 4x4 float matrices of the 3-D extension: stored row by row, points and
// vectors are column vectors multiplied on the right, translations sit in
// the last column, and A x B applies B first.
#pragma once
#include <cstdint>

using ddMatrix = float[4][4];

struct ddVector3 {
  float x, y, z;
};
struct ddPoint4 {
  float x, y, z, w;
};

extern const ddMatrix PEXIdentityMatrix;

// Whether an inversion found the matrix invertible; a singular matrix (or
// one with a non-finite entry) becomes the identity.
enum class PEXInversion : uint8_t { Inverted, Singular };

void PEXMatrixIdentity(ddMatrix m);
void PEXMatrixCopy(const ddMatrix source, ddMatrix destination);
void PEXMatrixTranspose(ddMatrix m);
// destination = b x a (a applied first); destination may be a or b.
void PEXMatrixMultiply(ddMatrix destination, const ddMatrix a, const ddMatrix b);
// The upper-left 3x3 of m applied to v.
void PEXTransformVector3(const ddVector3 &v, const ddMatrix m, ddVector3 *out);
void PEXTransformPoint4(const ddPoint4 &p, const ddMatrix m, ddPoint4 *out);
PEXInversion PEXMatrixInvert(ddMatrix m);
// Invert, then transpose: the matrix that carries normals.
PEXInversion PEXMatrixInverseTranspose(ddMatrix m);
