#pragma once
// CTemperatureTable: the thermistor curve of the remote starter's temperature sensor. Converts a
// raw count (falling as the temperature rises) into degrees Celsius or Fahrenheit. A plain
// value; every screen that shows temperatures keeps its own copy with its own units.

#include <array>

namespace orvel {

class CTemperatureTable {
public:
    static constexpr int kCount = 18;
    static constexpr int kCelsius = 0;
    static constexpr int kFahrenheit = 1;

    // Units: kCelsius or kFahrenheit; any other value is taken as Celsius.
    void SetUnits(int units) { m_nUnits = units == kFahrenheit ? kFahrenheit : kCelsius; }
    int GetUnits() const { return m_nUnits; }

    // Raw count at index i (0..17); 0 outside that range.
    int RawCount(int index) const;
    // Temperature at index i in the current units; Fahrenheit truncates toward zero.
    int Temperature(int index) const;
    // Temperature for a raw count: counts above the first point read as the first point, counts
    // below the last as the last; otherwise the last table interval that holds the count.
    int TemperatureForRaw(int raw) const;
    // Index of the last point whose raw count equals raw exactly; 0 when none does (the slider
    // position for a stored threshold).
    int IndexOfRaw(int raw) const;

private:
    static constexpr std::array<int, kCount> kRaw{215, 197, 178, 158, 135, 112, 94, 79, 64,
                                                  51,  41,  34,  26,  21,  17,  14, 11, 9};
    static constexpr std::array<int, kCount> kCelsiusAt{-50, -45, -40, -35, -30, -25, -20, -15, -10,
                                                        -5,  0,   5,   10,  15,  20,  25,  30,  35};
    int m_nUnits = kCelsius;
};

}  // namespace orvel
