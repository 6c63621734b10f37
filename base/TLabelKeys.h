// Labels as hash-table keys: hashed and compared by their characters' values,
// so that the single-byte and the UTF-16 form of one text are one key, as
// they compare equal. Case counts. A label without text is a key of its own,
// equal only to another without text.
#pragma once

#include <cstdint>

#include "Hashtable.h"
#include "TLabel.h"
#include "TextUnits.h"

template <>
struct HashtableKeyTraits<TLabel> {
    // The label's own hash spreads its characters over four bytes by XOR, so
    // texts that differ only in characters four places apart collide, and
    // the table indexes by the low bits alone: keys that look alike (k1, k2
    // ... k10000) would share a few buckets. A multiplicative hash over the
    // same character values mixes every character into the low bits.
    static uint32_t hash(const TLabel* key) {
        const void* text = key->data();
        const int32_t encoding = key->encoding();
        if (!text || !TOVbase::TextUnits::validEncoding(encoding)) return 0;
        uint32_t h = 2166136261u;
        for (int64_t i = 0;; ++i) {
            const uint32_t c = TOVbase::TextUnits::unitAt(text, encoding, i);
            if (c == 0) break;
            h = (h ^ (c & 0xFF)) * 16777619u;
            h = (h ^ (c >> 8)) * 16777619u;
        }
        return h;
    }
    static bool equals(const TLabel* asked, const TLabel* stored) { return TLabel::compare(*asked, *stored) == 0; }
};
