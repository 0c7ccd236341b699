// Every drawing operation of a GC in the full state, on the colour frame
// buffer at each depth and with several GC configurations: what it draws
// on a partly covered window with backing store must equal what the same
// operation draws on a plain pixmap, both where the window shows and in
// its backing pixmap.
#include "mi/backing_checks.h"

namespace backing_test {
namespace {

template <class T>
class BackingShadowTest : public BackingScreen<T::value> {
 public:
  void SetUp() override {
    BackingScreen<T::value>::SetUp();
    ASSERT_NO_FATAL_FAILURE(operations.SetUp());
  }
  void TearDown() override {
    operations.TearDown();
    BackingScreen<T::value>::TearDown();
  }
  OperationBench<T::value> operations{*this};
};
TYPED_TEST_SUITE(BackingShadowTest, Builds);

TYPED_TEST(BackingShadowTest, EveryOperationDrawsTheSameIntoTheBackingPixmap) {
  CheckEveryOperation(this->operations);
}

}  // namespace
}  // namespace backing_test
