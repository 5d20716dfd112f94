// Runs a program as its own process, as a user runs it from a shell.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct RunOptions {
    std::string input = "/dev/null";   // the file read as standard input
    std::string cwd;                    // the folder it runs in; empty: this process's
    bool errorIntoOutput = false;       // standard error joins standard output
    // Past this many seconds its process group is killed: it would have hung. 0: no limit.
    int timeoutSeconds = 0;
    std::vector<std::pair<std::string, std::string>> environment;   // set for it alone
};

struct RunResult {
    int status = -1;    // the exit code; -1 for a signal, a failed start or a kill
    std::string out;    // standard output (and error, with errorIntoOutput)
    std::string err;    // standard error
};

// Runs argv[0] (a path) with the arguments argv[1...].
RunResult Run(const std::vector<std::string>& argv, const RunOptions& options = {});

}  // namespace testsupport
