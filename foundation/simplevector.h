// The growable array of the foundation library: it receives split results and holds the
// viewer's history. A vector whose four fields are zero is a valid empty vector.
#pragma once

#include <stdint.h>

#include <new>

template <typename T>
class SimpleVector {
public:
    int32_t growBy;     // growth step; 0: grow by the current capacity
    T* items;           // capacity elements; null before the first allocation
    uint32_t count;     // elements in use, at the front of items
    uint32_t capacity;  // elements allocated

    SimpleVector() : growBy(0), items(nullptr), count(0), capacity(0) {}
    explicit SimpleVector(int32_t step) : growBy(step), items(nullptr), count(0), capacity(0) {}
    ~SimpleVector() { RemoveAll(); }
    // Elements are shared handles owned by the array; a copy would free them twice.
    SimpleVector(SimpleVector const&) = delete;
    SimpleVector& operator=(SimpleVector const&) = delete;

    // Makes the capacity exactly n, keeping (sharing) the first min(count, n) elements.
    // Without memory for the new array nothing changes.
    void resize(unsigned long n)
    {
        if (n == capacity)
            return;
        T* fresh = nullptr;
        if (n > 0) {
            fresh = new (std::nothrow) T[n];
            if (!fresh)
                return;
        }
        uint32_t kept = count < n ? count : static_cast<uint32_t>(n);
        for (uint32_t i = 0; i < kept; ++i)
            fresh[i] = items[i];
        delete[] items;  // destroys the old elements last to first
        items = fresh;
        capacity = static_cast<uint32_t>(n);
        count = kept;
    }

    // Adds item at position count, first growing by growBy (or by the capacity when growBy
    // is 0), at least by 16: an empty vector grows to 16, then 32, 64, ...
    // Without memory to grow, the item is not added.
    void Append(T const& item)
    {
        if (count >= capacity) {
            int64_t step = growBy != 0 ? growBy : static_cast<int64_t>(capacity);
            if (step < 16)
                step = 16;
            resize(capacity + static_cast<unsigned long>(step));
            if (count >= capacity)
                return;
        }
        items[count] = item;
        ++count;
    }

    // Releases every element and the array; growBy is kept.
    void RemoveAll()
    {
        delete[] items;
        items = nullptr;
        count = 0;
        capacity = 0;
    }
};
