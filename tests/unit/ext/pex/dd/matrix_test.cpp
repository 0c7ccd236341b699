// Matrix products in place, transforms, and inversion: diagonal,
// permutation and general matrices, and singular ones (zero, a tiny pivot,
// non-finite entries) reported as such with the identity left behind.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ext/pex/dd/matrix.h"

namespace {

// The list must supply at least sixteen values in row order, because the iterator advances without
// checking for the end. Writes reach the caller's matrix, since an array parameter is passed as a
// pointer.
void Fill(ddMatrix m, std::initializer_list<float> values) {
  auto v = values.begin();
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) m[i][j] = *v++;
}

// A tolerance of 0 demands equal entries and suits results that floats hold exactly. A NaN entry
// fails at any tolerance, because its comparison is false.
void ExpectNear(const ddMatrix a, const ddMatrix b, float tolerance = 1e-5f) {
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) EXPECT_NEAR(a[i][j], b[i][j], tolerance) << i << "," << j;
}

TEST(PexMatrix, MultiplyAppliesTheFirstOperandFirstEvenInPlace) {
  ddMatrix l, g, into, product;
  Fill(l, {1, 2, 0, 1, 0, 1, 0, 2, 3, 0, 1, 0, 0, 0, 0, 1});
  Fill(g, {0, 1, 0, 0, 2, 0, 0, 5, 0, 0, 3, 0, 0, 0, 0, 1});
  PEXMatrixMultiply(product, l, g);  // g x l
  // Row 1 of g, {2, 0, 0, 5}, gives 2 * {1, 2, 0, 1} + 5 * {0, 0, 0, 1} = {2, 4, 0, 7}. Small
  // integers stay exact in floats, hence EXPECT_EQ.
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      float sum = 0;
      for (int k = 0; k < 4; k++) sum += g[i][k] * l[k][j];
      EXPECT_EQ(product[i][j], sum);
    }
  // The destination aliases each operand in turn. A product written entry by entry into it would
  // read values it had already replaced.
  PEXMatrixCopy(l, into);
  PEXMatrixMultiply(into, into, g);
  ExpectNear(into, product, 0);
  PEXMatrixCopy(g, into);
  PEXMatrixMultiply(into, l, into);
  ExpectNear(into, product, 0);
}

TEST(PexMatrix, TransformsTakeTheTranslationOnlyForPoints) {
  ddMatrix t;
  PEXMatrixIdentity(t);
  // The translation sits in the last column, so w scales it: x becomes 1 * 1 + 10 * 1 = 11.
  t[0][3] = 10, t[1][3] = 20, t[2][3] = 30;
  ddPoint4 p;
  PEXTransformPoint4({1, 2, 3, 1}, t, &p);
  EXPECT_EQ(p.x, 11);
  EXPECT_EQ(p.y, 22);
  EXPECT_EQ(p.z, 33);
  EXPECT_EQ(p.w, 1);
  ddVector3 v;
  PEXTransformVector3({1, 2, 3}, t, &v);
  EXPECT_EQ(v.x, 1);
  EXPECT_EQ(v.z, 3);
}

TEST(PexMatrix, Inversion) {
  ddMatrix m, expected, original, product;
  PEXMatrixIdentity(m);
  EXPECT_EQ(PEXMatrixInvert(m), PEXInversion::Inverted);
  ExpectNear(m, PEXIdentityMatrix, 0);
  // Powers of two have exact reciprocals, so no tolerance is needed.
  Fill(m, {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 0, 0, 0, 16});
  Fill(expected, {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, 0, 0, 0, 0.0625f});
  ASSERT_EQ(PEXMatrixInvert(m), PEXInversion::Inverted);
  ExpectNear(m, expected, 0);
  // A permutation inverts to its transpose.
  Fill(m, {0, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0});
  // Inversion overwrites m, so the expected transpose is taken first. The zero at m[0][0] also
  // means elimination cannot start without exchanging rows.
  PEXMatrixCopy(m, expected);
  PEXMatrixTranspose(expected);
  ASSERT_EQ(PEXMatrixInvert(m), PEXInversion::Inverted);
  ExpectNear(m, expected, 0);
  // A general matrix times its inverse is the identity.
  Fill(original, {3, 1, 0, 2, 1, 4, 1, 0, 0, 2, 5, 1, 1, 0, 1, 6});
  PEXMatrixCopy(original, m);
  ASSERT_EQ(PEXMatrixInvert(m), PEXInversion::Inverted);
  // This forms original x inverse, where rounding calls for the default tolerance.
  PEXMatrixMultiply(product, m, original);
  ExpectNear(product, PEXIdentityMatrix);
}

TEST(PexMatrix, SingularMatricesBecomeTheIdentityAndSaySo) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // The arrays behind the value lists live as long as cases, so the loop may read them.
  struct Case {
    const char *what;
    std::initializer_list<float> values;
  } cases[] = {
      {"zero", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"a pivot below 1e-6", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1e-7f}},
      {"two equal rows", {1, 2, 3, 4, 1, 2, 3, 4, 0, 1, 0, 0, 0, 0, 1, 0}},
      {"NaN everywhere", {nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan}},
      {"one NaN", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, nan, 0, 0, 0, 0, 1}},
      {"an infinity", {inf, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"a tiny pivot beside large ones", {1e-30f, 0, 0, 0, 0, 1e30f, 0, 0, 0, 0, 1e30f, 0, 0, 0, 0, 1e30f}},
  };
  // The last case has a determinant near 1e60, beyond float range, so its size would not reveal
  // the 1e-30 pivot.
  for (const Case &c : cases) {
    ddMatrix m;
    Fill(m, c.values);
    EXPECT_EQ(PEXMatrixInvert(m), PEXInversion::Singular) << c.what;
    ExpectNear(m, PEXIdentityMatrix, 0);
  }
  ddMatrix m;
  Fill(m, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(PEXMatrixInverseTranspose(m), PEXInversion::Singular);
}

}  // namespace
