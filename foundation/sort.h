// Index-based sorting: the caller compares and exchanges elements by position, so any
// container can be sorted in place. Both sorters are quicksorts that keep pending ranges on
// a linked stack of heap records instead of recursing, so deep partitions cannot exhaust
// the machine stack (a record taken up serves the next range put off, so a sort allocates
// as many as wait at once). What the plain steps leave once they have spent 4 n log2 n
// calls or made five lopsided partitions in a row (one side under 1/128 of a range of at
// least 128 elements) (sorter), or a range of more than 16 elements that goes too deep,
// that a partition leaves whole, or whose one-place carries pass four times its length
// (orderSorter), is finished by a guarded quicksort with a heapsort bound through the same
// callbacks, so both take O(n log n) calls on any input, contradictory comparisons
// included. sorter makes exactly the calls of the plain steps on sorted and reversed input
// and on random order (where five lopsided partitions in a row come with a chance of about
// 10^-9 per range); orderSorter on small ranges and on inputs whose partitions stay
// balanced, all-equal keys included (its carries make even random order quadratic).
// Neither sort is stable.
#pragma once

// The caller's view of the sequence for sorter().
class sorterDelegate {
public:
    virtual bool Less(int a, int b) = 0;  // element a sorts before element b
    virtual void Swap(int a, int b) = 0;  // exchange elements a and b

protected:
    ~sorterDelegate() {}
};

// Handed unchanged to the callbacks of orderSorter; 0 means "do not sort".
enum sortDirection {
    kSortNone = 0,
    kSortAscending = 1,
    kSortDescending = 2
};

// Sorts positions 0 to count - 1 into ascending order of d->Less. count below 2 makes no
// calls. Ranges of up to 5 elements are finished by selection.
void sorter(int count, sorterDelegate* d);

// Sorts positions lo to hi - 1 (hi excluded) so that compare() of an earlier with a later
// position is never positive. dir 0, or lo >= hi, makes no calls.
void orderSorter(int lo, int hi, int (*compare)(int a, int b, sortDirection),
                 void (*exchange)(int a, int b, sortDirection), sortDirection dir);
