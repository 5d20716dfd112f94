#include "foundation/sort.h"

#include <new>

namespace {

// A postponed range, kept on a linked stack.
struct PendingRange {
    PendingRange* next;
    int first;
    int last;   // inclusive for sorter, exclusive end for orderSorter
    int depth;  // partitions above it (orderSorter), or lopsided ones in a row (sorter)
};

// The linked stack of postponed ranges. A record taken up is kept for the next range put
// off, so that a sort allocates as many records as ranges wait at once, not one per
// partition; the kept ones are freed when the sort ends.
class PendingRanges {
public:
    PendingRanges() = default;
    PendingRanges(PendingRanges const&) = delete;
    PendingRanges& operator=(PendingRanges const&) = delete;
    ~PendingRanges() {
        while (spare_) {
            PendingRange* r = spare_;
            spare_ = r->next;
            delete r;
        }
    }

    // False when no memory can be had for the record (an exception must never leave the
    // plug-in for the host's frames): the caller then sorts the range at once instead.
    bool Postpone(int first, int last, int depth) {
        PendingRange* r = spare_;
        if (r)
            spare_ = r->next;
        else if (!(r = new (std::nothrow) PendingRange))
            return false;
        r->next = top_;
        r->first = first;
        r->last = last;
        r->depth = depth;
        top_ = r;
        return true;
    }

    bool TakeUp(int& first, int& last, int& depth) {
        PendingRange* r = top_;
        if (!r) return false;
        top_ = r->next;
        first = r->first;
        last = r->last;
        depth = r->depth;
        r->next = spare_;
        spare_ = r;
        return true;
    }

private:
    PendingRange* top_ = nullptr;
    PendingRange* spare_ = nullptr;
};

// Selection sort of lo..hi (inclusive): the first largest element goes to the end.
void SelectionSort(int lo, int hi, sorterDelegate* d) {
    while (hi > lo) {
        int best = lo;
        for (int k = lo + 1; k <= hi; ++k)
            if (d->Less(best, k)) best = k;
        d->Swap(best, hi);
        --hi;
    }
}

int Log2(int n) {
    int k = 0;
    while (n > 1) {
        n >>= 1;
        ++k;
    }
    return k;
}

// The middle-pivot partitions of both sorters are quadratic on some inputs (equal keys,
// organ pipes, and for orderSorter's one-step carries even random order). A range that
// shows it (too deep, a partition that split nothing off, or too many carries) is
// finished by the sort below instead, which reaches the elements through the same
// callbacks. Its cost is O(n log n) whatever the comparisons answer, and it never steps
// outside its range even when they contradict each other.

// Ranges this long or longer that a partition left whole are handed over.
const int kWholeRangeGuard = 128;
// Ranges of up to this many elements are never handed over: their worst case is small.
const int kSmallRange = 16;

struct DelegateOps {
    sorterDelegate* d;
    bool Less(int a, int b) const { return d->Less(a, b); }
    void Swap(int a, int b) const { d->Swap(a, b); }
};

struct CallbackOps {
    int (*compare)(int, int, sortDirection);
    void (*exchange)(int, int, sortDirection);
    sortDirection dir;
    bool Less(int a, int b) const { return compare(a, b, dir) < 0; }
    void Swap(int a, int b) const { exchange(a, b, dir); }
};

template <class Ops>
void InsertionSort(const Ops& ops, int lo, int hi) {
    for (int k = lo + 1; k <= hi; ++k)
        for (int j = k; j > lo && ops.Less(j, j - 1); --j) ops.Swap(j, j - 1);
}

// Heapsort of lo..hi (inclusive).
template <class Ops>
void HeapSort(const Ops& ops, int lo, int hi) {
    int n = hi - lo + 1;
    auto siftDown = [&](int root, int size) {
        for (;;) {
            int child = 2 * root + 1;
            if (child >= size) return;
            if (child + 1 < size && ops.Less(lo + child, lo + child + 1)) ++child;
            if (!ops.Less(lo + root, lo + child)) return;
            ops.Swap(lo + root, lo + child);
            root = child;
        }
    };
    for (int k = n / 2 - 1; k >= 0; --k) siftDown(k, n);
    for (int size = n - 1; size > 0; --size) {
        ops.Swap(lo, lo + size);
        siftDown(0, size);
    }
}

// Orders a, b, c.
template <class Ops>
void Sort3(const Ops& ops, int a, int b, int c) {
    if (ops.Less(b, a)) ops.Swap(a, b);
    if (ops.Less(c, b)) {
        ops.Swap(b, c);
        if (ops.Less(b, a)) ops.Swap(a, b);
    }
}

// Partitions lo + 1..hi around the pivot at lo and puts the pivot between the sides;
// returns its place. The left side takes the keys less than the pivot, and with
// takeEqual also those equal to it (then the right side holds only greater keys).
template <bool takeEqual, class Ops>
int Partition(const Ops& ops, int lo, int hi) {
    int i = lo + 1;
    int j = hi;
    for (;;) {
        while (i <= j && (takeEqual ? !ops.Less(lo, i) : ops.Less(i, lo))) ++i;
        while (i <= j && ops.Less(lo, j)) --j;
        if (i >= j) break;
        ops.Swap(i, j);
        ++i;
        --j;
    }
    if (j != lo) ops.Swap(lo, j);
    return j;
}

// Quicksort of lo..hi (inclusive) with a median-of-three (ninther on long ranges) pivot and
// a partition that stops on keys equal to the pivot, so equal keys split evenly; a range
// that still goes 2 log2 n deep is heapsorted. The larger side waits on a fixed stack, so
// it never holds more than log2 n ranges. Where the element just before a range is known
// to be no greater than any in it (belowFirst), a pivot equal to that element is the
// range's least key: its equals are gathered in one pass and need no further sorting.
template <class Ops>
void GuardedSort(const Ops& ops, int lo, int hi, bool belowFirst) {
    struct Range {
        int lo, hi, budget;
        bool belowFirst;
    } stack[40];
    int top = 0;
    int budget = 2 * Log2(hi - lo + 1);
    for (;;) {
        while (hi - lo >= 16) {
            if (budget-- <= 0) {
                HeapSort(ops, lo, hi);
                hi = lo;
                break;
            }
            int mid = lo + (hi - lo) / 2;
            if (hi - lo >= 128) {
                int s = (hi - lo) / 8;
                Sort3(ops, lo, mid, hi);
                Sort3(ops, lo + s, mid - s, hi - s);
                Sort3(ops, lo + 2 * s, mid + s, hi - 2 * s);
                Sort3(ops, mid - s, mid, mid + s);
            } else {
                Sort3(ops, lo, mid, hi);
            }
            ops.Swap(lo, mid);
            if (belowFirst && !ops.Less(lo - 1, lo)) {
                // lo .. j now equal the pivot, j + 1 .. hi are greater.
                lo = Partition<true>(ops, lo, hi) + 1;
                continue;
            }
            // lo .. j - 1 are not greater than the pivot, j + 1 .. hi not less.
            int j = Partition<false>(ops, lo, hi);
            if (j - lo < hi - j) {
                stack[top++] = {j + 1, hi, budget, true};
                hi = j - 1;
            } else {
                stack[top++] = {lo, j - 1, budget, belowFirst};
                lo = j + 1;
                belowFirst = true;
            }
        }
        if (hi > lo) InsertionSort(ops, lo, hi);
        if (top == 0) return;
        --top;
        lo = stack[top].lo;
        hi = stack[top].hi;
        budget = stack[top].budget;
        belowFirst = stack[top].belowFirst;
    }
}

}  // namespace

// The calls that sorter's partitions may make before its input counts as one of their
// quadratic cases. On random input they make at most 2.3 n log2 n (the most seen over
// hundreds of inputs from 10 to a million elements, about 1.4 n log2 n comparisons on
// average), and on any input whose partitions stay balanced a small multiple of n log2 n:
// those inputs keep every call of the steps as written. A depth limit would not do: random
// input goes past 2 log2 n from a few thousand elements on without costing more.
long long SorterCallBudget(int count) {
    int log2n = Log2(count);
    return 4LL * count * (log2n > 0 ? log2n : 1);
}

// A partition of at least kWholeRangeGuard elements is lopsided when one side gets less
// than this share of them; so many lopsided partitions in a row, each of the larger side
// of the one before, hand the range over. Random order makes a partition lopsided with
// a chance of 1 in 64 (its pivot is as likely to be any of its elements), five in a row
// with one of about 10^-9: random input keeps its steps. Equal keys and organ pipes make
// every partition lopsided, so they are handed over after five partitions of their range.
const int kLopsidedShare = 128;
const int kLopsidedInARow = 5;

void sorter(int count, sorterDelegate* d) {
    if (count < 2) return;
    DelegateOps ops{d};
    long long budget = SorterCallBudget(count);
    PendingRanges pending;
    int lo = 0;
    int hi = count - 1;
    int lopsided = 0;  // lopsided partitions in a row above the range lo..hi
    do {
        while (hi - lo > 4) {
            if (budget < 0 || lopsided >= kLopsidedInARow) {
                // Spent, or one of the quadratic cases: the range goes to the guarded sort,
                // and once spent every one still pending too. The pivot before a range
                // (lo > 0) is no greater than anything in it.
                GuardedSort(ops, lo, hi, lo > 0);
                hi = lo;
                break;
            }
            int p = lo + (hi - lo) / 2;
            d->Swap(lo, p);
            int i = lo + 1;
            int swaps = 1;  // at most the range's length
            for (int j = lo + 1; j <= hi; ++j) {
                if (d->Less(j, lo)) {
                    if (j > i) {
                        d->Swap(j, i);
                        ++swaps;
                    }
                    ++i;
                }
            }
            if (i - 1 != lo) {
                d->Swap(lo, i - 1);
                ++swaps;
            }
            budget -= static_cast<long long>(hi - lo) + swaps;
            // The sides: lo .. i - 2 and i .. hi.
            int const length = hi - lo + 1;
            int const left = i - 1 - lo;
            int const right = hi - i + 1;
            bool const lopsidedNow =
                length >= kWholeRangeGuard && (left < right ? left : right) < length / kLopsidedShare;
            int const rightInARow = lopsidedNow && right > left ? lopsided + 1 : 0;
            lopsided = lopsidedNow && left >= right ? lopsided + 1 : 0;
            // A range of one element makes no calls: it need not wait.
            if (right > 1 && !pending.Postpone(i, hi, rightInARow))
                GuardedSort(ops, i, hi, true);  // its own fixed stack needs no memory
            hi = i - 2;
        }
        SelectionSort(lo, hi, d);
    } while (pending.TakeUp(lo, hi, lopsided));
}

void orderSorter(int lo, int hi, int (*compare)(int, int, sortDirection), void (*exchange)(int, int, sortDirection),
                 sortDirection dir) {
    if (dir == 0 || lo >= hi) return;
    CallbackOps ops{compare, exchange, dir};
    int const depthLimit = 2 * Log2(hi - lo);
    PendingRanges pending;
    int depth = 0;
    do {
        while (lo < hi) {
            int length = hi - lo;
            if (depth > depthLimit && length > kSmallRange) {
                GuardedSort(ops, lo, hi - 1, false);
                break;
            }
            // Each carry moves one element by one place; a few times the range's length of
            // them means the pivot split it badly.
            long long carryBudget = length > kSmallRange ? 4LL * length : -1;
            bool handedOver = false;
            int m = lo + (hi - lo) / 2;  // the pivot's position; it moves as elements move
            int i = lo;
            int j = m + 1;
            for (;;) {
                while (i < m && compare(i, m, dir) <= 0) ++i;
                while (j < hi && compare(j, m, dir) >= 0) ++j;
                if (i < m && j < hi) {
                    exchange(i, j, dir);
                    ++i;
                    ++j;
                } else if (i < m) {
                    if (carryBudget >= 0 && (carryBudget -= hi - 1 - i) < 0) {
                        handedOver = true;
                        break;
                    }
                    // Nothing below the pivot is left to trade with: carry the element to
                    // the end, which moves the pivot down by one.
                    for (int k = i + 1; k < hi; ++k) exchange(k - 1, k, dir);
                    --m;
                } else if (j < hi) {
                    if (carryBudget >= 0 && (carryBudget -= j - m) < 0) {
                        handedOver = true;
                        break;
                    }
                    // Carry the element down to the pivot's place; the pivot moves up.
                    for (int k = j; k > m; --k) exchange(k, k - 1, dir);
                    ++j;
                    ++m;
                } else {
                    break;
                }
            }
            if (handedOver) {
                GuardedSort(ops, lo, hi - 1, false);
                break;
            }
            ++depth;
            if (length >= kWholeRangeGuard && (m == lo || m == hi - 1)) {
                if (m == lo)
                    GuardedSort(ops, m + 1, hi - 1, true);
                else
                    GuardedSort(ops, lo, m - 1, false);
                break;
            }
            // A range of one element makes no calls: it need not wait.
            if (hi - m > 2 && !pending.Postpone(m + 1, hi, depth)) GuardedSort(ops, m + 1, hi - 1, true);
            hi = m;
        }
    } while (pending.TakeUp(lo, hi, depth));
}
