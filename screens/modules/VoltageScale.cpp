#include "VoltageScale.h"

namespace orvel {

float CVoltageScale::VoltsForCount(int count) const {
    const float atInput = static_cast<float>(count) * m_fVoltsPerCount;
    return atInput * kGain + kOffset;
}

int CVoltageScale::CountForVolts(float volts) const {
    const float atInput = (volts - kOffset) / kGain;
    return static_cast<int>(atInput / m_fVoltsPerCount);
}

}  // namespace orvel
