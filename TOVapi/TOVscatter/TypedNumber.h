// Numbers as the user types them into the editor's fields: the leading
// number of the text, as the library reads numbers whatever the locale.
// Text that reads as NaN ("nan", "-nan(1)") counts as no number at all, so
// that it stores what any other text without a number stores; an infinity
// stays a number, for the caller to cut to its bounds.
#pragma once

#include "TLabel.h"

class TypedNumber {
public:
    // The leading number of the text; 0 when it has none or reads as NaN.
    static double read(TLabelArg text);
    // The value cut to [lower, upper]; NaN counts as 0 before the cut.
    static double bounded(double value, double lower, double upper);
};
