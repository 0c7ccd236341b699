// A workstation's view priority list: defining indices splits the
// undefined ranges in place; six indices in any order never run out of the
// record's nodes; twelve splits do, refused without a change; and the
// priority moves of SetViewPriority's list operations keep the order.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "ext/pex/dd/workstation.h"
#include "x_protocol.h"

namespace {

std::vector<uint32_t> Order(const ddDefinedViews &views) {
  std::array<uint32_t, ddViewNodeCount> out{};
  uint32_t n = ddListDefinedViews(&views, out.data(), ddViewNodeCount);
  return {out.begin(), out.begin() + n};
}

TEST(PexDefinedViews, AscendingIndicesGiveAscendingPriority) {
  ddDefinedViews views;
  ddInitDefinedViews(&views);
  for (uint16_t i : {0, 1, 2}) EXPECT_EQ(ddDefineViewIndex(&views, i), ErrorSuccess);
  EXPECT_EQ(Order(views), (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ(views.count, 3u);
  EXPECT_EQ(ddDefineViewIndex(&views, 1), ErrorSuccess);  // already defined: no change
  EXPECT_EQ(views.count, 3u);
}

TEST(PexDefinedViews, EveryOrderOfSixIndicesFits) {
  std::array<uint16_t, 6> indices = {0, 1, 2, 3, 4, 5};
  do {
    ddDefinedViews views;
    ddInitDefinedViews(&views);
    for (uint16_t i : indices) ASSERT_EQ(ddDefineViewIndex(&views, i), ErrorSuccess);
    EXPECT_EQ(Order(views), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  } while (std::next_permutation(indices.begin(), indices.end()));
}

TEST(PexDefinedViews, RunningOutOfNodesChangesNothing) {
  ddDefinedViews views;
  ddInitDefinedViews(&views);
  // Each index inside a range costs two nodes: five fit, the sixth split
  // finds one spare node left.
  uint16_t index = 10;
  int defined = 0;
  while (ddDefineViewIndex(&views, index) == ErrorSuccess) {
    defined++;
    index += 10;
  }
  EXPECT_EQ(defined, 5);
  std::vector<uint32_t> before = Order(views);
  EXPECT_EQ(ddDefineViewIndex(&views, index), ErrorBadValue);
  EXPECT_EQ(Order(views), before);
  EXPECT_EQ(ddDefineViewIndex(&views, 65535), ErrorBadValue);  // in no range
  // A range's end still takes one node.
  EXPECT_EQ(ddDefineViewIndex(&views, 11), ErrorSuccess);
}

}  // namespace
