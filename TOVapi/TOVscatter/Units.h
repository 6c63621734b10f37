// The editor's display units: for each of four units a factor that turns an
// internal value into the value shown, and the name shown after it. Unit 0
// is the internal unit and keeps factor 1; the host sets units 1 to 3.
#pragma once

#include <cstdint>

#include "TLabel.h"

class Units {
public:
    static constexpr int32_t unitCount = 4;

    Units();
    // Virtual operations in slot order, destructor first.
    virtual ~Units();
    // Units 1 to 3 of the other, through setUnit.
    virtual void assign(const Units& other);
    // Stores the factor and a copy of the name for unit 1, 2 or 3 and gives 0;
    // any other index changes nothing and gives -1.
    virtual int32_t setUnit(int32_t index, double factor, TLabelArg name);
    // value x factor(unit); the integer forms multiply in double precision
    // and truncate toward zero, saturating at the 32-bit range, NaN giving 0.
    virtual int32_t toDisplay(int32_t value, int32_t unit);
    virtual double toDisplay(double value, int32_t unit);
    // value x inverse factor(unit), likewise.
    virtual int32_t fromDisplay(int32_t value, int32_t unit);
    virtual double fromDisplay(double value, int32_t unit);
    // The unit's factor, 1.0 outside 0 to 3.
    virtual double factor(int32_t unit);
    // 1 / the unit's factor, 1.0 outside 0 to 3. A factor of 0 gives infinity.
    virtual double inverseFactor(int32_t unit);

    // A borrowed view of the unit's name; the empty text outside 0 to 3.
    TLabelArg getName(int32_t unit) const;

    // A double truncated toward zero into the signed 32-bit range: values
    // beyond it (infinities included) give the nearest end, NaN gives 0.
    static int32_t saturatedInt(double value);

private:
    static bool valid(int32_t unit) { return unit >= 0 && unit < unitCount; }

    double factors[unitCount];
    TLabel names[unitCount];
};
