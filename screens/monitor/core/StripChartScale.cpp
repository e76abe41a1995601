/*
 * Turns chart values into pixel rows using a plot rectangle and a pixels-per-unit factor. Resizing
 * and range changes both recompute that factor, so either may come first. PlaceLeftEdge must
 * follow them, since a resize resets the left edge and the limits determine its room.
 */
#include "StripChartScale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvel {

namespace {

// Integer part of log10 of a limit's size; a limit of 0 adds no digits.
int DigitsOf(double limit) {
    const double size = std::fabs(limit);
    // log10(0) is minus infinity, which has no valid int conversion.
    if (size == 0.0)
        return 0;
    return static_cast<int>(std::log10(size));
}

}  // namespace

void StripChartScale::SetClientSize(int width, int height) {
    m_client = {0, 0, width, height};
    m_plot = {kInitialLeft, kTopMargin, width - kRightMargin, height - kBottomMargin};
    UpdateScale();
}

void StripChartScale::SetRange(double lower, double upper, int decimals) {
    m_dLower = lower;
    m_dUpper = upper;
    m_nDecimals = decimals;
    UpdateScale();
}

void StripChartScale::SetBand(double low, double high) {
    m_dBandLow = low;
    m_dBandHigh = high;
}

void StripChartScale::UpdateScale() {
    const double range = m_dUpper - m_dLower;
    m_dScale = range > 0.0 ? m_plot.Height() / range : 0.0;
}

int StripChartScale::LabelDigits() const {
    // A limit of 0.05 yields -1; the 0 stops it narrowing the label room.
    return std::max({DigitsOf(m_dLower), DigitsOf(m_dUpper), 0});
}

void StripChartScale::PlaceLeftEdge() {
    m_plot.left = m_client.left + kLabelCharWidth * (LabelDigits() + m_nDecimals + 4);
}

double StripChartScale::Append(double value) {
    m_dPrevious = m_dCurrent;
    m_dCurrent = value;
    return m_dPrevious;
}

int StripChartScale::ValueY(double value) const {
    // With plot rows 10 to 110 and limits -10 to 10, value 0 lands at 110 - 10 * 5 = 60.
    // Out-of-range values are not clamped.
    return static_cast<int>(m_plot.bottom - (value - m_dLower) * m_dScale);
}

int StripChartScale::BandY(double value) const {
    return static_cast<int>(m_plot.bottom - m_plot.Height() * value / kBandFullScale);
}

std::string StripChartScale::UpperLabel() const {
    char text[64];
    // A negative precision would make snprintf use six decimals.
    std::snprintf(text, sizeof text, "%.*f", std::clamp(m_nDecimals, 0, 12), m_dUpper);
    return text;
}

std::string StripChartScale::BandLabel(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

}  // namespace orvel
