#pragma once
// StripChartScale: the arithmetic of the strip chart, without any drawing. The chart plots a
// stream of values as a line that moves left by a fixed number of pixels per value, inside a
// frame whose left edge leaves room for the limit labels, with two horizontal lines that mark
// the acceptable band. Everything here is in client coordinates (0,0 is the client area's top
// left corner); y grows downwards.
//
// Lives as long as its chart.

#include <string>

namespace orvel {

struct ChartRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

class StripChartScale {
public:
    // Margins of the plot inside the client area.
    static constexpr int kTopMargin = 10;
    static constexpr int kRightMargin = 10;
    static constexpr int kBottomMargin = 25;
    static constexpr int kInitialLeft = 20;
    // Width of one label character, for the room left of the plot.
    static constexpr int kLabelCharWidth = 6;
    // The band lines are placed against this fixed full scale (the tachometer's 0..256).
    static constexpr double kBandFullScale = 256.0;
    static constexpr int kDefaultShift = 4;

    // The client area changed size: the plot keeps its margins (the left edge goes back to
    // its initial place until the grid is laid out again) and the scale follows the height.
    void SetClientSize(int width, int height);
    // Lower and upper limit of the plotted values, and the decimals of the upper limit's label.
    // A range that is not positive plots every value on the bottom edge.
    void SetRange(double lower, double upper, int decimals);
    void SetBand(double low, double high);
    // Lays out the grid: moves the plot's left edge right of the widest limit label.
    void PlaceLeftEdge();

    // Takes a new value; returns the one it replaces as the current value.
    double Append(double value);

    // Integer part of log10 of the larger limit (0 for limits below 10, and for a limit of 0).
    int LabelDigits() const;
    // Vertical position of a value, and of a band line.
    int ValueY(double value) const;
    int BandY(double value) const;
    // The newest segment runs from the previous value at PreviousX to the current one at
    // CurrentX: one and a half shifts and half a shift left of the plot's right edge.
    int PreviousX() const { return m_plot.right - (3 * m_nShift) / 2; }
    int CurrentX() const { return m_plot.right - m_nShift / 2; }

    // Texts of the grid.
    std::string UpperLabel() const;              // the upper limit with its decimals
    static std::string BandLabel(double value);  // no decimals

    const ChartRect& Client() const { return m_client; }
    const ChartRect& Plot() const { return m_plot; }
    double Scale() const { return m_dScale; }
    int Shift() const { return m_nShift; }
    double Lower() const { return m_dLower; }
    double Upper() const { return m_dUpper; }
    int Decimals() const { return m_nDecimals; }
    double BandLow() const { return m_dBandLow; }
    double BandHigh() const { return m_dBandHigh; }
    double Current() const { return m_dCurrent; }
    double Previous() const { return m_dPrevious; }

private:
    void UpdateScale();

    ChartRect m_client;
    ChartRect m_plot;
    double m_dLower = -10.0;
    double m_dUpper = 10.0;
    int m_nDecimals = 3;
    double m_dBandLow = 0.0;
    double m_dBandHigh = 0.0;
    double m_dScale = 0.0;
    int m_nShift = kDefaultShift;
    double m_dCurrent = 0.0;
    double m_dPrevious = 0.0;
};

}  // namespace orvel
