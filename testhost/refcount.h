// The reference counting that host strings and host objects share: which records were handed
// out, and the two mistakes a plug-in can make with them. Header-only, no dependencies, so
// that the string pool builds on its own (the fuzz targets' host uses it).
#pragma once

#include <stddef.h>

#include <set>

namespace testhost {

// Mistakes counted instead of crashing: a release (or lock) of a record already released,
// and a Lock or Unlock of something that was never a host value.
struct RefErrors {
    int overReleases = 0;
    int strayRefCalls = 0;
};

// Every record of one kind that was handed out, live or (while released ones are kept) not.
// Record has an `int refs`.
template <class Record>
class RefTable {
public:
    void Add(Record* r) { all_.insert(r); }    // may throw std::bad_alloc
    void Forget(Record* r) { all_.erase(r); }  // a freed record
    void Clear() { all_.clear(); }
    const std::set<Record*>& All() const { return all_; }

    // Resurrecting a released record is counted as an over-release, and done all the same.
    void Lock(Record* r) {
        if (!Known(r)) return;
        if (r->refs <= 0) ++errors.overReleases;
        ++r->refs;
    }
    // True when this gave back the last reference.
    bool Unlock(Record* r) {
        if (!Known(r)) return false;
        if (r->refs <= 0) {
            ++errors.overReleases;
            return false;
        }
        return --r->refs == 0;
    }
    size_t Live() const {
        size_t n = 0;
        for (const Record* r : all_) n += r->refs > 0;
        return n;
    }

    RefErrors errors;

private:
    // The guard before a count is touched: null is ignored, a stranger is counted.
    bool Known(Record* r) {
        if (!r) return false;
        if (all_.count(r)) return true;
        ++errors.strayRefCalls;
        return false;
    }

    std::set<Record*> all_;
};

}  // namespace testhost
