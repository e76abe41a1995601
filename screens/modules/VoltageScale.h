#pragma once
// CVoltageScale: the battery-voltage input of the control unit and the remote starter. An
// 8-bit converter count over 0..5 V behind a divider of gain 3.7. The arithmetic is done in
// 32-bit floats on purpose: stored thresholds and calibration factors were made with it.

#include <cstdint>
#include <optional>

namespace orvel {

// A battery-voltage calibration: the scale that makes a reading show the volts measured at the
// vehicle, and the word a unit stores it in (the scale times 1000, truncated).
struct VoltageCalibration {
    float scale;
    uint16_t word;
};

class CVoltageScale {
public:
    static constexpr int kMaxCount = 255;
    static constexpr int kMinCount = 0;
    static constexpr float kFullScaleVolts = 5.0f;
    static constexpr float kMinVolts = 0.0f;
    static constexpr float kGain = 3.7f;
    static constexpr float kOffset = 0.0f;

    float VoltsPerCount() const { return m_fVoltsPerCount; }
    // Battery volts for a converter count.
    float VoltsForCount(int count) const;
    // Converter count for battery volts, truncated; 10.0 V gives 137.
    int CountForVolts(float volts) const;
    // The calibration that makes the converter count rawCount show as measuredVolts: scale =
    // measured / volts for the count. Nothing for a zero reading, and nothing when the stored
    // word would not hold a factor (below 1, or 0xFFFF and above; 0 and 0xFFFF mean "not
    // calibrated"), so a bad reading never replaces a stored calibration.
    std::optional<VoltageCalibration> Calibrate(float measuredVolts, int rawCount) const;

private:
    float m_fVoltsPerCount = (kFullScaleVolts - kMinVolts) / float(kMaxCount - kMinCount);
};

}  // namespace orvel
