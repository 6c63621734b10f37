// The base library's chained hash table: borrowed key pointers to borrowed
// value pointers, several entries per key allowed, a number of buckets that
// changes only when the owner asks (setCapacity, rehash), and a listing order
// that follows the buckets' first use so that it repeats from run to run.
// Keys and values are freed only when a clear (or the destructor) is asked
// to, through the policies DK and DV.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "Deallocator.h"

// How a key type is hashed and compared when the table is given no functions
// of its own. Four-byte integers hash to their own value and compare with ==;
// other key types specialise this, or pass their functions to the table.
template <class K>
struct HashtableKeyTraits {
    static uint32_t hash(const K* key) {
        static_assert(sizeof(K) == sizeof(uint32_t) && std::is_trivially_copyable_v<K>,
                      "this key type needs its own hash: specialise HashtableKeyTraits or pass a hash function");
        uint32_t value;
        std::memcpy(&value, key, sizeof value);
        return value;
    }
    static bool equals(const K* a, const K* b) { return *a == *b; }
};

template <class K, class V, class DK = Deallocator<K>, class DV = Deallocator<V>>
class Hashtable {
public:
    // An entry's (key, value) pair, as the listing hands it out.
    struct Entry {
        K* key;
        V* value;
    };

    using HashFunction = uint32_t (*)(const K* key);
    // equals(key asked, stored key)
    using EqualsFunction = bool (*)(const K* asked, const K* stored);

    static uint32_t defaultHash(const K* key) { return HashtableKeyTraits<K>::hash(key); }
    static bool defaultEquals(const K* asked, const K* stored) { return HashtableKeyTraits<K>::equals(asked, stored); }

    // A capacity that cannot be had leaves the table without buckets: it then
    // holds nothing and refuses insertions.
    explicit Hashtable(uint64_t capacity, HashFunction hash = defaultHash, EqualsFunction equals = defaultEquals)
        : equals_(equals), hash_(hash) {
        setCapacity(capacity);
    }

    // Frees every key and value still held: an owner that does not own them
    // must clear the table without freeing first.
    virtual ~Hashtable() {
        clearAll();
        setCapacity(0);
        delete[] usedBuckets_.indices;
    }

    Hashtable(const Hashtable&) = delete;
    Hashtable& operator=(const Hashtable&) = delete;

    uint64_t count() const { return count_; }
    uint64_t capacity() const { return capacity_; }
    uint64_t mask() const { return mask_; }

    // Adds the entry behind any with an equal key. False, with the table
    // unchanged, when it has no buckets or memory for the entry cannot be had.
    bool insert(K* key, V* value) {
        if (!buckets_) return false;
        uint64_t index = bucketIndex(key);
        Bucket* bucket = buckets_[index];
        Node* node = new (std::nothrow) Node{{key, value}, nullptr};
        if (!node) return false;
        if (!bucket) {
            bucket = usedBuckets_.reserveOne(capacity_) ? new (std::nothrow) Bucket{nullptr, nullptr} : nullptr;
            if (!bucket) {
                delete node;
                return false;
            }
            buckets_[index] = bucket;
            usedBuckets_.indices[usedBuckets_.count++] = index;
        }
        if (bucket->tail)
            bucket->tail->next = node;
        else
            bucket->head = node;
        bucket->tail = node;
        ++count_;
        return true;
    }

    bool put(K* key, V* value) { return insert(key, value); }

    // The value of the first entry inserted with an equal key, or null.
    V* get(const K* key) const {
        Node* node = firstEqual(key);
        return node ? node->entry.value : nullptr;
    }

    // True when an entry with an equal key exists; the outs (each may be
    // null) then get the first such entry, inside the table, and its bucket.
    bool find(const K* key, Entry** position, uint64_t* bucket) {
        Node* node = firstEqual(key);
        if (!node) return false;
        if (position) *position = &node->entry;
        if (bucket) *bucket = bucketIndex(key);
        return true;
    }

    // Every entry, buckets in the order of their first use and each bucket in
    // insertion order, as a newly allocated array that the caller releases
    // with delete[]; the pointers stay valid until the table is cleared.
    // *outCount gets the length. Null with a count of 0 when the table is
    // empty or the array cannot be had.
    Entry** entries(int32_t* outCount) {
        *outCount = 0;
        Entry** array = newListing<Entry*>();
        if (!array) return nullptr;
        uint64_t n = 0;
        forEachInListingOrder([&](Node* node) { array[n++] = &node->entry; });
        *outCount = int32_t(count_);
        return array;
    }

    // The values in the same order, as entries gives them.
    V** values(int32_t* outCount) {
        *outCount = 0;
        V** array = newListing<V*>();
        if (!array) return nullptr;
        uint64_t n = 0;
        forEachInListingOrder([&](Node* node) { array[n++] = node->entry.value; });
        *outCount = int32_t(count_);
        return array;
    }

    // Frees keys and values as asked (each entry's key before its value, in
    // listing order), then empties every bucket. The bucket array and the
    // capacity stay; the next insertions start a new first-use order.
    void clear(bool deleteKeys, bool deleteValues) {
        for (uint64_t i = 0; i < usedBuckets_.count; ++i) {
            uint64_t index = usedBuckets_.indices[i];
            Bucket* bucket = buckets_[index];
            for (Node* node = bucket->head; node;) {
                Node* next = node->next;
                if (deleteKeys && node->entry.key) DK::free(node->entry.key);
                if (deleteValues && node->entry.value) DV::free(node->entry.value);
                delete node;
                node = next;
            }
            delete bucket;
            buckets_[index] = nullptr;
        }
        usedBuckets_.count = 0;
        count_ = 0;
    }

    // Takes out the first entry inserted with an equal key, without freeing
    // its key or value; *removed (may be null) gets the pair. False when
    // there is none. The bucket stays in the listing order, empty.
    bool remove(const K* key, Entry* removed) {
        return unlinkFirst(
            key, [](const Node*) { return true; }, removed);
    }

    // The same for the first entry with an equal key whose value is that
    // very pointer.
    bool remove(const K* key, const V* value, Entry* removed) {
        return unlinkFirst(
            key, [value](const Node* node) { return node->entry.value == value; }, removed);
    }

    // Visits every entry in listing order without allocating; the visit
    // must not change the table.
    template <class F>
    void forEach(F visit) const {
        forEachInListingOrder([&](Node* node) { visit(node->entry); });
    }

    // Keeps every entry and spreads them over the smallest power of two of
    // buckets not below the capacity asked (at least 1), so that a table that
    // holds more than it was made for stays quick. The entries move in their
    // listing order, so that equal keys keep their order of insertion; the
    // buckets are first used in that order too. Everything the new buckets
    // need is had before an entry moves: when it cannot be, the result is
    // false and the table is as it was.
    bool rehash(uint64_t asked) {
        if (asked == 0) asked = 1;
        if (asked > (uint64_t(1) << 63)) return false;
        uint64_t capacity = 1;
        while (capacity < asked) capacity <<= 1;
        if (capacity > SIZE_MAX / sizeof(Bucket*)) return false;
        Bucket** array = new (std::nothrow) Bucket*[capacity]();
        if (!array) return false;
        const uint64_t mask = capacity - 1;
        IndexList used;
        bool ready = true;
        forEachInListingOrder([&](Node* node) {
            uint64_t index = uint64_t(hash_(node->entry.key)) & mask;
            if (!ready || array[index]) return;
            Bucket* bucket = used.reserveOne(capacity) ? new (std::nothrow) Bucket{nullptr, nullptr} : nullptr;
            if (!bucket) {
                ready = false;
                return;
            }
            array[index] = bucket;
            used.indices[used.count++] = index;
        });
        if (!ready) {
            for (uint64_t i = 0; i < used.count; ++i) delete array[used.indices[i]];
            delete[] array;
            delete[] used.indices;
            return false;
        }
        for (uint64_t i = 0; i < usedBuckets_.count; ++i) {
            Bucket* old = buckets_[usedBuckets_.indices[i]];
            for (Node* node = old->head; node;) {
                Node* next = node->next;
                Bucket* bucket = array[uint64_t(hash_(node->entry.key)) & mask];
                node->next = nullptr;
                if (bucket->tail)
                    bucket->tail->next = node;
                else
                    bucket->head = node;
                bucket->tail = node;
                node = next;
            }
            delete old;
        }
        delete[] buckets_;
        delete[] usedBuckets_.indices;
        buckets_ = array;
        usedBuckets_ = used;
        capacity_ = capacity;
        mask_ = mask;
        return true;
    }

    void clearAll() { clear(true, true); }
    void clearKeys() { clear(true, false); }

    // Drops every entry (keys and values untouched) and remakes the bucket
    // array with the smallest power of two not below the capacity asked (none
    // for 0). The new array is had before anything is dropped: when it cannot
    // be (or the capacity cannot even be represented), the result is false
    // and the table is as it was.
    bool setCapacity(uint64_t asked) {
        uint64_t capacity = 0;
        Bucket** array = nullptr;
        if (asked) {
            if (asked > (uint64_t(1) << 63)) return false;
            capacity = 1;
            while (capacity < asked) capacity <<= 1;
            if (capacity > SIZE_MAX / sizeof(Bucket*)) return false;
            array = new (std::nothrow) Bucket*[capacity]();
            if (!array) return false;
        }
        clear(false, false);
        delete[] buckets_;
        delete[] usedBuckets_.indices;
        usedBuckets_ = IndexList{};
        buckets_ = array;
        capacity_ = capacity;
        mask_ = capacity ? capacity - 1 : 0;
        return true;
    }

    uint64_t bucketIndex(const K* key) const { return uint64_t(hash_(key)) & mask_; }

private:
    struct Node {
        Entry entry;
        Node* next;
    };

    // A bucket's entries in insertion order.
    struct Bucket {
        Node* head;
        Node* tail;
    };

    // The indices of the used buckets in the order of their first use. An
    // array that doubles as it fills, never beyond the number of buckets.
    struct IndexList {
        uint64_t* indices = nullptr;
        uint64_t count = 0;
        uint64_t space = 0;

        bool reserveOne(uint64_t limit) {
            if (count < space) return true;
            uint64_t grown = space == 0 ? 8 : (space > limit / 2 ? limit : space * 2);
            if (grown > limit) grown = limit;
            if (grown <= space) return false;
            uint64_t* larger = new (std::nothrow) uint64_t[grown];
            if (!larger) return false;
            if (count) std::memcpy(larger, indices, count * sizeof(uint64_t));
            delete[] indices;
            indices = larger;
            space = grown;
            return true;
        }
    };

    Node* firstEqual(const K* key) const {
        if (!buckets_) return nullptr;
        Bucket* bucket = buckets_[bucketIndex(key)];
        if (!bucket) return nullptr;
        for (Node* node = bucket->head; node; node = node->next)
            if (equals_(key, node->entry.key)) return node;
        return nullptr;
    }

    template <class Match>
    bool unlinkFirst(const K* key, Match match, Entry* removed) {
        if (!buckets_) return false;
        Bucket* bucket = buckets_[bucketIndex(key)];
        if (!bucket) return false;
        Node* previous = nullptr;
        for (Node* node = bucket->head; node; previous = node, node = node->next) {
            if (!equals_(key, node->entry.key) || !match(node)) continue;
            if (previous)
                previous->next = node->next;
            else
                bucket->head = node->next;
            if (bucket->tail == node) bucket->tail = previous;
            if (removed) *removed = node->entry;
            delete node;
            --count_;
            return true;
        }
        return false;
    }

    template <class P>
    P* newListing() const {
        if (count_ == 0 || count_ > uint64_t(INT32_MAX)) return nullptr;
        return new (std::nothrow) P[count_];
    }

    template <class F>
    void forEachInListingOrder(F each) const {
        for (uint64_t i = 0; i < usedBuckets_.count; ++i)
            for (Node* node = buckets_[usedBuckets_.indices[i]]->head; node; node = node->next) each(node);
    }

    uint64_t count_ = 0;
    Bucket** buckets_ = nullptr;  // capacity_ slots, each null until its bucket is first used
    IndexList usedBuckets_;
    uint64_t capacity_ = 0;  // a power of two, or 0
    uint64_t mask_ = 0;
    EqualsFunction equals_;
    HashFunction hash_;
};
