/*
 * Holds the six transform kinds as a constant table and converts, formats and edits values from a
 * row's data alone. toDisplay and fromDisplay change a value just for rows with inLengthUnits, so
 * the other methods need no case per kind. An edit starts from the text or the stored value, takes
 * its step in shown units, goes back to stored units and is cut to the bounds last.
 */
#include "TransformKind.h"

#include <cmath>

#include "PaneResources.h"
#include "TypedNumber.h"

namespace {

constexpr double turn = 360.0;
constexpr double farthest = 100000.0;

// atRow and ofType index this table directly, so row i must hold type i + 1. Reordering the rows
// would give stored types the wrong name, editor and bounds.
const TransformKind kinds[TransformKind::kindCount] = {
    {1, "Percent", {100, 100, 0}, TOV_CHANCE_EDITOR_DIALOG, 1, false, {0, 0, 0}, {100, 0, 0}},
    {2, "Scale", {1, 1, 0}, TOV_RANGE_EDITOR_DIALOG, 3, false, {0, 0, 0}, {10000, 10000, 10000}},
    {3, "Z Rotation", {0, 0, 0}, TOV_RANGE_EDITOR_DIALOG, 3, false, {-turn, -turn, 0}, {turn, turn, turn}},
    {4,
     "X Translation",
     {0, 0, 0},
     TOV_RANGE_EDITOR_DIALOG,
     3,
     true,
     {-farthest, -farthest, -farthest},
     {farthest, farthest, farthest}},
    {5,
     "Y Translation",
     {0, 0, 0},
     TOV_RANGE_EDITOR_DIALOG,
     3,
     true,
     {-farthest, -farthest, -farthest},
     {farthest, farthest, farthest}},
    {6,
     "Z Translation",
     {0, 0, 0},
     TOV_RANGE_EDITOR_DIALOG,
     3,
     true,
     {-farthest, -farthest, -farthest},
     {farthest, farthest, farthest}},
};

const TransformKind otherKind = {0, "Transform", {0, 0, 0}, TOV_RANGE_EDITOR_DIALOG, 0, false, {0, 0, 0}, {0, 0, 0}};

bool validValue(int32_t value) { return value >= 0 && value < TransformKind::valueCount; }

}  // namespace

const TransformKind* TransformKind::atRow(int32_t row) { return row >= 0 && row < kindCount ? &kinds[row] : nullptr; }

const TransformKind& TransformKind::ofType(int32_t type) {
    return type >= 1 && type <= kindCount ? kinds[type - 1] : otherKind;
}

double TransformKind::toDisplay(double stored, Units& units) const {
    return inLengthUnits ? units.toDisplay(stored, lengthUnit) : stored;
}

double TransformKind::fromDisplay(double shown, Units& units) const {
    return inLengthUnits ? units.fromDisplay(shown, lengthUnit) : shown;
}

int32_t TransformKind::spinnerLower(int32_t value, Units& units) const {
    return validValue(value) ? Units::saturatedInt(toDisplay(lower[value], units)) : 0;
}

int32_t TransformKind::spinnerUpper(int32_t value, Units& units) const {
    return validValue(value) ? Units::saturatedInt(toDisplay(upper[value], units)) : 0;
}

TLabelPtrRet TransformKind::format(double stored, Units& units) const {
    TLabelPtrRet text;
    text.setWide(u"");
    const TLabel name(inLengthUnits ? units.getName(lengthUnit) : TLabelArg(u""));
    text.format("%g%Ts", toDisplay(stored, units), static_cast<const TOVapi::TString*>(&name));
    return text;
}

double TransformKind::edited(int32_t value, TLabelArg text, bool typed, double stored, double delta,
                             Units& units) const {
    if (!validValue(value)) return stored;
    // With lengths at a factor of 100, a stored 2.5 is 250 here; a step of 1 makes 251, which is
    // stored as 2.51. A typed 300cm reads as 300 and is stored as 3.
    const double shown = typed ? TypedNumber::read(text) : toDisplay(stored, units);
    // Nothing typed and no step: the stored value itself, never one passed
    // through the display units and back.
    const double result = delta == 0.0 && !typed ? stored : fromDisplay(shown + delta, units);
    // The limits are in stored units, so the cut follows the conversion. It applies to an
    // untouched value too; 150 typed for Percent becomes 100.
    return TypedNumber::bounded(result, lower[value], upper[value]);
}
