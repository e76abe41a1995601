// The strip chart's arithmetic: where the plot sits in the client area, where values and band
// lines fall, and the texts of its labels.

#include <gtest/gtest.h>

#include "StripChartScale.h"

namespace orvel {
namespace {

// A client area of 472 x 186 pixels: the plot spans y 10..161 (height 151).
StripChartScale Tachometer() {
    StripChartScale scale;
    scale.SetClientSize(472, 186);
    scale.SetRange(0, 256, 0);
    scale.SetBand(3, 60);
    scale.PlaceLeftEdge();
    return scale;
}

TEST(StripChartScaleTest, PlotLeavesRoomForTheLimitLabels) {
    const struct {
        double lower;
        double upper;
        int decimals;
        int digits;
        int left;
    } cases[] = {
        {0, 256, 0, 2, 36},   {-10, 10, 3, 1, 48}, {0, 0.5, 2, 0, 36},
        {-1000, 5, 1, 3, 48}, {0, 0, 0, 0, 24},    {0, 9.99, 0, 0, 24},
    };
    for (const auto& c : cases) {
        StripChartScale scale;
        scale.SetClientSize(300, 100);
        EXPECT_EQ(scale.Plot().left, StripChartScale::kInitialLeft);
        scale.SetRange(c.lower, c.upper, c.decimals);
        scale.PlaceLeftEdge();
        EXPECT_EQ(scale.LabelDigits(), c.digits) << c.lower << ".." << c.upper;
        EXPECT_EQ(scale.Plot().left, c.left) << c.lower << ".." << c.upper;
        EXPECT_EQ(scale.Plot().top, 10);
        EXPECT_EQ(scale.Plot().right, 290);
        EXPECT_EQ(scale.Plot().bottom, 75);
    }
}

TEST(StripChartScaleTest, ValuesAndBandLinesFallWhereTheRangeSaysTheyDo) {
    const StripChartScale scale = Tachometer();
    const ChartRect& plot = scale.Plot();
    EXPECT_DOUBLE_EQ(scale.Scale(), 151.0 / 256.0);
    EXPECT_EQ(scale.BandY(3), static_cast<int>(161 - 151 * 3 / 256.0));    // 159
    EXPECT_EQ(scale.BandY(60), static_cast<int>(161 - 151 * 60 / 256.0));  // 125
    EXPECT_EQ(scale.BandY(3), 159);
    EXPECT_EQ(scale.BandY(60), 125);
    EXPECT_EQ(scale.ValueY(0), plot.bottom);
    EXPECT_EQ(scale.ValueY(256), plot.top);
    // A reading of 200 lies above the band and still inside the plot.
    EXPECT_LT(scale.ValueY(200), scale.BandY(60));
    EXPECT_GT(scale.ValueY(200), plot.top);
    // Beyond the range the position leaves the plot (drawing clips it at the frame).
    EXPECT_LT(scale.ValueY(300), plot.top);
}

TEST(StripChartScaleTest, ARangeThatIsNotPositivePlotsOnTheBottomEdge) {
    StripChartScale scale;
    scale.SetClientSize(300, 100);
    scale.SetRange(5, 5, 0);
    EXPECT_EQ(scale.Scale(), 0.0);
    EXPECT_EQ(scale.ValueY(1000), scale.Plot().bottom);
}

TEST(StripChartScaleTest, NewestSegmentAndLabels) {
    StripChartScale scale = Tachometer();
    EXPECT_EQ(scale.PreviousX(), scale.Plot().right - 6);
    EXPECT_EQ(scale.CurrentX(), scale.Plot().right - 2);
    EXPECT_EQ(scale.Append(17), 0.0);
    EXPECT_EQ(scale.Append(25), 17.0);
    EXPECT_EQ(scale.Previous(), 17.0);
    EXPECT_EQ(scale.Current(), 25.0);

    EXPECT_EQ(scale.UpperLabel(), "256");
    EXPECT_EQ(StripChartScale::BandLabel(3), "3");
    EXPECT_EQ(StripChartScale::BandLabel(60), "60");
    scale.SetRange(-10, 10, 3);
    EXPECT_EQ(scale.UpperLabel(), "10.000");
}

}  // namespace
}  // namespace orvel
