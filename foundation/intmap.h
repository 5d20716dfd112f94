#pragma once

#include <new>

// A chained hash map from int keys with 1024 buckets; entries are also linked in
// insertion order, which is the order the destructor frees them in.
template <typename T>
class IntMap {
public:
    enum { kBucketCount = 1024 };

    struct Entry {
        Entry* next;         // next entry in the same bucket
        Entry* nextInOrder;  // next entry in insertion order
        int key;
        T value;
    };

    IntMap() : first(nullptr), last(nullptr) {
        for (int i = 0; i < kBucketCount; i++) buckets[i] = nullptr;
    }
    virtual ~IntMap() {
        Entry* e = first;
        while (e) {
            Entry* following = e->nextInOrder;
            delete e;
            e = following;
        }
    }
    IntMap(IntMap const&) = delete;
    IntMap& operator=(IntMap const&) = delete;

    int hashInteger(int key) const {
        // unsigned so the multiplication wraps instead of overflowing
        return static_cast<int>((static_cast<unsigned>(key) * 13u) & 0x3FFu);
    }

    // Overwrites the value of a present key; else adds an entry at the head of its
    // bucket and the end of the insertion list (dropped when no memory can be had).
    void AddEntry(int key, T value) {
        Entry*& head = buckets[hashInteger(key)];
        for (Entry* e = head; e; e = e->next) {
            if (e->key == key) {
                e->value = value;
                return;
            }
        }
        Entry* e = new (std::nothrow) Entry;
        if (!e) return;
        e->next = head;
        e->nextInOrder = nullptr;
        e->key = key;
        e->value = value;
        head = e;
        if (last) last->nextInOrder = e;
        else first = e;
        last = e;
    }

    // Found: stores the value and returns true; else false, value untouched.
    bool GetEntry(int key, T& value) const {
        for (Entry* e = buckets[hashInteger(key)]; e; e = e->next) {
            if (e->key == key) {
                value = e->value;
                return true;
            }
        }
        return false;
    }

    Entry* buckets[kBucketCount];
    Entry* first;
    Entry* last;
};
