#include "foundation/sort.h"

namespace {

// A postponed range, kept on a linked stack.
struct PendingRange {
    PendingRange* next;
    int first;
    int last;  // inclusive for sorter, exclusive end for orderSorter
};

void Postpone(PendingRange*& top, int first, int last)
{
    PendingRange* r = new PendingRange;
    r->next = top;
    r->first = first;
    r->last = last;
    top = r;
}

bool TakeUp(PendingRange*& top, int& first, int& last)
{
    if (!top)
        return false;
    PendingRange* r = top;
    top = r->next;
    first = r->first;
    last = r->last;
    delete r;
    return true;
}

// Selection sort of lo..hi (inclusive): the first largest element goes to the end.
void SelectionSort(int lo, int hi, sorterDelegate* d)
{
    while (hi > lo) {
        int best = lo;
        for (int k = lo + 1; k <= hi; ++k)
            if (d->Less(best, k))
                best = k;
        d->Swap(best, hi);
        --hi;
    }
}

}  // namespace

void sorter(int count, sorterDelegate* d)
{
    if (count < 2)
        return;
    PendingRange* pending = nullptr;
    int lo = 0;
    int hi = count - 1;
    do {
        while (hi - lo > 4) {
            int p = lo + (hi - lo) / 2;
            d->Swap(lo, p);
            int i = lo + 1;
            for (int j = lo + 1; j <= hi; ++j) {
                if (d->Less(j, lo)) {
                    if (j > i)
                        d->Swap(j, i);
                    ++i;
                }
            }
            if (i - 1 != lo)
                d->Swap(lo, i - 1);
            Postpone(pending, i, hi);
            hi = i - 2;
        }
        SelectionSort(lo, hi, d);
    } while (TakeUp(pending, lo, hi));
}

void orderSorter(int lo, int hi, int (*compare)(int, int, sortDirection),
                 void (*exchange)(int, int, sortDirection), sortDirection dir)
{
    if (dir == 0)
        return;
    PendingRange* pending = nullptr;
    do {
        while (lo < hi) {
            int m = lo + (hi - lo) / 2;  // the pivot's position; it moves as elements move
            int i = lo;
            int j = m + 1;
            for (;;) {
                while (i < m && compare(i, m, dir) <= 0)
                    ++i;
                while (j < hi && compare(j, m, dir) >= 0)
                    ++j;
                if (i < m && j < hi) {
                    exchange(i, j, dir);
                    ++i;
                    ++j;
                } else if (i < m) {
                    // Nothing below the pivot is left to trade with: carry the element to
                    // the end, which moves the pivot down by one.
                    for (int k = i + 1; k < hi; ++k)
                        exchange(k - 1, k, dir);
                    --m;
                } else if (j < hi) {
                    // Carry the element down to the pivot's place; the pivot moves up.
                    for (int k = j; k > m; --k)
                        exchange(k, k - 1, dir);
                    ++j;
                    ++m;
                } else {
                    break;
                }
            }
            Postpone(pending, m + 1, hi);
            hi = m;
        }
    } while (TakeUp(pending, lo, hi));
}
