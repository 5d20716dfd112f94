// Bytes placed right against inaccessible pages on both sides, so that a read before the
// first or past the last byte faults instead of passing unnoticed.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>

class GuardedBuffer {
public:
    // atEnd: the bytes end at the upper guard page; otherwise they start at the lower one.
    explicit GuardedBuffer(const std::string& bytes, bool atEnd = true)
    {
        page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        dataPages = (bytes.size() + page - 1) / page + 1;
        size_t total = (dataPages + 2) * page;
        void* m = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED)
            throw std::runtime_error("mmap failed");
        base = static_cast<unsigned char*>(m);
        mprotect(base, page, PROT_NONE);
        mprotect(base + (dataPages + 1) * page, page, PROT_NONE);
        unsigned char* first = base + page;
        unsigned char* limit = base + (dataPages + 1) * page;
        start = atEnd ? limit - bytes.size() : first;
        if (!bytes.empty())
            std::memcpy(start, bytes.data(), bytes.size());
        size = bytes.size();
    }
    ~GuardedBuffer() { munmap(base, (dataPages + 2) * page); }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    unsigned char* data() const { return start; }
    int length() const { return static_cast<int>(size); }

private:
    size_t page = 0;
    size_t dataPages = 0;
    unsigned char* base = nullptr;
    unsigned char* start = nullptr;
    size_t size = 0;
};
