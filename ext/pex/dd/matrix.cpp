// Matrix products, transforms and the Gauss-Jordan inversion with full
// pivoting.  An inversion whose largest remaining pivot is below 1e-6, or
// that meets a non-finite entry, reports the matrix singular and leaves the
// identity in its place.
#include "ext/pex/dd/matrix.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Works on 4 by 4 matrices that act on column vectors: row i times the point gives coordinate i.
// Products and transforms build their result in a local before storing it, so an output may be the
// same object as an input. Inversion runs in place, and its return value is how a caller tells a
// real inverse from the identity left on failure.
constexpr float SingularPivot = 1e-6f;

bool AllFinite(const ddMatrix m) {
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      if (!std::isfinite(m[i][j])) return false;
  return true;
}

void SwapRows(ddMatrix m, int a, int b) {
  for (int j = 0; j < 4; j++) std::swap(m[a][j], m[b][j]);
}

void SwapColumns(ddMatrix m, int a, int b) {
  for (int i = 0; i < 4; i++) std::swap(m[i][a], m[i][b]);
}

}  // namespace

const ddMatrix PEXIdentityMatrix = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

void PEXMatrixIdentity(ddMatrix m) { PEXMatrixCopy(PEXIdentityMatrix, m); }

void PEXMatrixCopy(const ddMatrix source, ddMatrix destination) {
  std::memmove(destination, source, sizeof(ddMatrix));
}

void PEXMatrixTranspose(ddMatrix m) {
  for (int i = 0; i < 4; i++)
    for (int j = i + 1; j < 4; j++) std::swap(m[i][j], m[j][i]);
}

void PEXMatrixMultiply(ddMatrix destination, const ddMatrix a, const ddMatrix b) {
  ddMatrix product;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      float sum = 0;
      // This is b times a, so on a column vector a acts first and b second.
      for (int k = 0; k < 4; k++) sum += b[i][k] * a[k][j];
      product[i][j] = sum;
    }
  PEXMatrixCopy(product, destination);
}

void PEXTransformVector3(const ddVector3 &v, const ddMatrix m, ddVector3 *out) {
  float r[3];
  for (int i = 0; i < 3; i++) r[i] = m[i][0] * v.x + m[i][1] * v.y + m[i][2] * v.z;
  *out = {r[0], r[1], r[2]};
}

void PEXTransformPoint4(const ddPoint4 &p, const ddMatrix m, ddPoint4 *out) {
  float r[4];
  for (int i = 0; i < 4; i++) r[i] = m[i][0] * p.x + m[i][1] * p.y + m[i][2] * p.z + m[i][3] * p.w;
  *out = {r[0], r[1], r[2], r[3]};
}

PEXInversion PEXMatrixInvert(ddMatrix m) {
  if (!AllFinite(m)) {
    PEXMatrixIdentity(m);
    return PEXInversion::Singular;
  }
  // The row swap brings each pivot onto the diagonal at [column][column], so one flag marks both
  // its row and its column as done.
  bool used[4] = {};
  int pivotRows[4], pivotColumns[4];
  for (int step = 0; step < 4; step++) {
    // The largest candidate among the rows and columns not yet pivots; the
    // first one found wins a tie.
    int row = -1, column = -1;
    float best = 0;
    for (int i = 0; i < 4; i++)
      for (int j = 0; j < 4; j++)
        if (!used[i] && !used[j] && (row < 0 || std::fabs(m[i][j]) > best)) {
          row = i, column = j;
          best = std::fabs(m[i][j]);
        }
    // The negated >= also catches a NaN, for which any comparison is false.
    if (!(best >= SingularPivot)) {
      PEXMatrixIdentity(m);
      return PEXInversion::Singular;
    }
    used[column] = true;
    if (row != column) SwapRows(m, row, column);
    pivotRows[step] = row;
    pivotColumns[step] = column;
    float pivot = m[column][column];
    // Storing 1 before the division lets the inverse grow in the matrix's own space: a pivot of 4
    // leaves 1/4 here.
    m[column][column] = 1;
    for (int j = 0; j < 4; j++) m[column][j] /= pivot;
    for (int r = 0; r < 4; r++) {
      if (r == column) continue;
      float g = m[r][column];
      m[r][column] = 0;
      for (int j = 0; j < 4; j++) m[r][j] -= g * m[column][j];
    }
  }
  // Row swaps are undone as column swaps, in reverse order. With ones at [0][1] and [1][0], step 0
  // swaps rows 0 and 1, so columns 0 and 1 are swapped here.
  for (int step = 3; step >= 0; step--)
    if (pivotRows[step] != pivotColumns[step]) SwapColumns(m, pivotRows[step], pivotColumns[step]);
  // Finite input can still overflow during the elimination.
  if (!AllFinite(m)) {
    PEXMatrixIdentity(m);
    return PEXInversion::Singular;
  }
  return PEXInversion::Inverted;
}

PEXInversion PEXMatrixInverseTranspose(ddMatrix m) {
  PEXInversion result = PEXMatrixInvert(m);
  // After a singular result this transposes the identity, which changes nothing.
  PEXMatrixTranspose(m);
  return result;
}
