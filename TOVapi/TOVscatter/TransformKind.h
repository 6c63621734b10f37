// The kinds of random transform as the editor shows them. Each of the six
// types of a rule set's transform list has a name (also its message key),
// the values "Add Transform" gives it, the editor that shows it, the fields
// that editor fills in and their bounds in stored units. Translations are
// shown and typed in the host's unit for lengths (unit 1 of Units), with the
// unit's name after the number; everything else is shown as stored.
//
// Any other type (a stored rule set may hold one) is shown by the editor of
// a range under the name "Transform", with no field filled in and every
// value bounded to 0.
#pragma once

#include <cstdint>

#include "TLabel.h"
#include "Units.h"

class TransformKind {
public:
    static constexpr int32_t kindCount = 6;
    static constexpr int32_t lengthUnit = 1;
    static constexpr int32_t valueCount = 3;

    int32_t type;  // 1 to 6; 0 for the kind that stands for every other type
    const char* name;
    double initial[valueCount];  // what "Add Transform" appends
    int32_t editorDialog;
    int32_t shownFields;  // how many values the editor fills in: 1, 3 or 0
    bool inLengthUnits;
    double lower[valueCount];
    double upper[valueCount];

    // Row 0 to 5 of the kind list (the kind of type row + 1), or null.
    static const TransformKind* atRow(int32_t row);
    // The kind of the type; the "Transform" kind for a type other than 1 to 6.
    static const TransformKind& ofType(int32_t type);

    double toDisplay(double stored, Units& units) const;
    double fromDisplay(double shown, Units& units) const;
    // The bounds of a value (0 to 2) in shown units, truncated toward zero
    // and saturated to the 32-bit range, as a spinner's range takes them.
    int32_t spinnerLower(int32_t value, Units& units) const;
    int32_t spinnerUpper(int32_t value, Units& units) const;
    // "%g" of the shown value, followed for a translation by the unit's name
    // (2.5 stored at a factor of 100 in "cm" reads 250cm).
    TLabelPtrRet format(double stored, Units& units) const;
    // A value (0 to 2) after an edit, in stored units: the number of the
    // text when typed is set (else the stored value as it is), plus delta
    // shown units, cut to the value's bounds. Text without a number, and
    // text that reads as NaN, counts as 0.
    double edited(int32_t value, TLabelArg text, bool typed, double stored, double delta, Units& units) const;
};
