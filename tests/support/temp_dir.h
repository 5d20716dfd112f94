// A fresh directory for one test, and reading a file whole.
#pragma once

#include <string>

namespace testsupport {

// A new directory under /tmp named after `prefix`, removed with its content when this goes.
// Path() is empty when none could be made.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "vorntest");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string Join(const std::string& relative) const { return path_ + "/" + relative; }
    // Writes `bytes` to `relative` (creating its directories); returns the full path.
    std::string Write(const std::string& relative, const std::string& bytes) const;

private:
    std::string path_;
};

// The bytes of the file at `path`; empty when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace testsupport
