/*
 * Converts between converter counts and battery volts, and derives the calibration factor from a
 * measured voltage.
 */
#include "VoltageScale.h"

#include <cmath>

namespace orvel {

float CVoltageScale::VoltsForCount(int count) const {
    const float atInput = static_cast<float>(count) * m_fVoltsPerCount;
    return atInput * kGain + kOffset;
}

int CVoltageScale::CountForVolts(float volts) const {
    const float atInput = (volts - kOffset) / kGain;
    return static_cast<int>(atInput / m_fVoltsPerCount);
}

std::optional<VoltageCalibration> CVoltageScale::Calibrate(float measuredVolts,
                                                           int rawCount) const {
    const float volts = VoltsForCount(rawCount);
    if (!(volts > 0.0f))
        return std::nullopt;
    const float scale = measuredVolts / volts;
    const float factor = scale * 1000.0f;
    // Written as a negated range so that a NaN voltage is refused too. Count 137 shows about 9.94
    // V; a measured 10.0 V gives 1006.1, stored as 1006.
    if (!(factor >= 1.0f && factor < 65535.0f))
        return std::nullopt;
    return VoltageCalibration{scale, static_cast<uint16_t>(std::trunc(factor))};
}

}  // namespace orvel
