#include <gtest/gtest.h>

#include <set>

#include "platform/monitor/picture_fit.h"

namespace {

TEST(AspectArea, TakesTheRoomsWholeWidthWhereTheHeightAllowsElseItsWholeHeight) {
  struct Case {
    ImageSize Room, Expected;
  };
  const Case Cases[] = {
      {{640, 480}, {640, 480}},
      {{1920, 1080}, {1440, 1080}},  // bars left and right
      {{1000, 1000}, {1000, 750}},   // bars above and below
      {{300, 100}, {133, 100}},      // the height kept whole, the width cut to it
      {{301, 1000}, {301, 225}},
      {{7680, 4320}, {5760, 4320}},
      {{1, 1}, {1, 0}},  // no row of it: nothing to draw
      {{0, 500}, {0, 0}},
  };
  for (const Case& C : Cases) {
    const ImageSize Area = AspectArea(C.Room);
    EXPECT_EQ(Area.Width, C.Expected.Width) << C.Room.Width << "x" << C.Room.Height;
    EXPECT_EQ(Area.Height, C.Expected.Height) << C.Room.Width << "x" << C.Room.Height;
  }
}

TEST(FitImage, TakesTheLargestWholeStepsOf320By240ThatFitRoomAndLimit) {
  struct Case {
    ImageSize Room, Limit, Expected;
  };
  // A limit of 0 x 0 sets no limit. With room for 1000 x 1000 and a limit of 1000 x 480, the
  // height allows 480 / 240 = 2 steps, hence 640 x 480.
  const Case Cases[] = {
      {{484, 299}, {0, 0}, {320, 240}},        // xterm's 80 x 24 cells of 6 x 13
      {{1000, 1000}, {0, 0}, {960, 720}},
      {{1000, 1000}, {1000, 480}, {640, 480}},  // the terminal's largest image decides
      {{2000, 720}, {0, 0}, {960, 720}},
      {{639, 479}, {0, 0}, {320, 240}},
      {{8000, 8000}, {0, 0}, {3840, 2880}},     // twelve steps at most
      {{300, 1000}, {0, 0}, {300, 225}},        // below one step: the largest 4:3
      {{1000, 120}, {0, 0}, {160, 120}},
      {{1, 1}, {0, 0}, {1, 1}},
      {{0, 0}, {0, 0}, {1, 1}},
  };
  for (const Case& C : Cases) {
    const ImageSize Fit = FitImage(C.Room, C.Limit);
    EXPECT_EQ(Fit.Width, C.Expected.Width) << C.Room.Width << "x" << C.Room.Height;
    EXPECT_EQ(Fit.Height, C.Expected.Height) << C.Room.Width << "x" << C.Room.Height;
  }
}

TEST(NearestMap, WholeStepsRepeatEachPixelEquallyAndSmallerImagesSkipEvenly) {
  uint16_t Map[1280];
  NearestMap(320, 1280, Map);
  for (int I = 0; I < 1280; ++I) EXPECT_EQ(Map[I], I / 4);
  NearestMap(200, 240, Map);  // 1.2 rows an image row: a sixth of the rows twice
  std::multiset<int> Rows(Map, Map + 240);
  for (int Row = 0; Row < 200; ++Row) EXPECT_EQ(Rows.count(Row), Row % 5 == 2 ? 2u : 1u) << Row;
  // At half size an image pixel's centre lies on the border of two frame columns, and the right
  // one is taken: pixel 0 shows column 1.
  NearestMap(320, 160, Map);
  for (int I = 0; I < 160; ++I) EXPECT_EQ(Map[I], 2 * I + 1);
}

TEST(ColumnRuns, CoverTheImageOnceWithOneRunPerFrameColumnShown) {
  for (int Width : {1, 160, 320, 321, 640, 1000, 3840}) {
    ColumnRuns Runs;
    MakeColumnRuns(Width, &Runs);
    EXPECT_EQ(Runs.Start[0], 0);
    EXPECT_EQ(Runs.Start[Runs.Count], Width);
    EXPECT_EQ(Runs.Count, Width < 320 ? Width : 320);
    for (int I = 0; I < Runs.Count; ++I) {
      EXPECT_LT(Runs.Start[I], Runs.Start[I + 1]);
      if (I > 0) EXPECT_LT(Runs.Column[I - 1], Runs.Column[I]);
    }
  }
}

}  // namespace
