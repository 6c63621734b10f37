/*
 * Makes the shared generator on first use, with seed 1.
 */
#include "RuntimeRandom.h"

namespace TOVbase {

RuntimeRandom& processRandom() {
    static RuntimeRandom generator;
    return generator;
}

}  // namespace TOVbase
