/*
 * Looks up temperatures in two parallel tables joined by index, without interpolating between
 * points.
 */
#include "TemperatureTable.h"

namespace orvel {

int CTemperatureTable::RawCount(int index) const {
    if (index < 0 || index >= kCount)
        return 0;
    return kRaw[index];
}

int CTemperatureTable::Temperature(int index) const {
    if (index < 0)
        index = 0;
    if (index >= kCount)
        index = kCount - 1;
    const int celsius = kCelsiusAt[index];
    // The table's Celsius points are multiples of five, so the division is exact: -25 gives -45 +
    // 32 = -13.
    if (m_nUnits == kFahrenheit)
        return celsius * 9 / 5 + 32;
    return celsius;
}

int CTemperatureTable::TemperatureForRaw(int raw) const {
    if (raw > kRaw.front())
        return Temperature(0);
    if (raw < kRaw.back())
        return Temperature(kCount - 1);
    int found = 0;
    for (int i = 0; i + 1 < kCount; ++i) {
        // Count 100 lies between 112 and 94 and reads -25. Count 197 fits two intervals; the later
        // one wins and gives -45.
        if (kRaw[i] >= raw && raw >= kRaw[i + 1])
            found = i;
    }
    return Temperature(found);
}

int CTemperatureTable::IndexOfRaw(int raw) const {
    int found = 0;
    for (int i = 0; i < kCount; ++i) {
        if (kRaw[i] == raw)
            found = i;
    }
    return found;
}

}  // namespace orvel
