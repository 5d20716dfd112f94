/*
 * Runs a program in a forked child and hands back its exit code and output. Run() makes a
 * temporary folder, Exec() points the child's standard streams at files there and replaces the
 * process, Wait() collects it, and Run() reads the files before the folder goes. With files
 * instead of pipes, a program with much output never blocks on a reader.
 */
#include "tests/support/run.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>


#include "tests/support/temp_dir.h"

namespace testsupport {

namespace {

// In the child: never returns.
[[noreturn]] void Exec(const std::vector<std::string>& argv, const RunOptions& options, const std::string& outPath,
                       const std::string& errPath) {
    // Opened before chdir, so a relative input path counts from the caller's folder, while a
    // relative argv[0] is looked up from options.cwd.
    int in = open(options.input.c_str(), O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Sharing one descriptor means sharing one file offset, so the two streams append in turn
    // instead of overwriting each other.
    int err = options.errorIntoOutput ? out : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    setpgid(0, 0);   // what it starts (xvfb-run and its server) goes with it when it is killed
    for (const auto& variable : options.environment) setenv(variable.first.c_str(), variable.second.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
}

// The exit code, or -1; kills the process group once the limit is passed.
int Wait(pid_t pid, int timeoutSeconds, bool* killed) {
    int status = 0;
    // With a limit of 1 s it polls every 20 ms and kills when waitedMs reaches 1020; without a
    // limit waitpid blocks.
    for (int waitedMs = 0;; waitedMs += 20) {
        const pid_t done = waitpid(pid, &status, timeoutSeconds ? WNOHANG : 0);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0 && errno != EINTR) return -1;
        if (timeoutSeconds && waitedMs > timeoutSeconds * 1000) {
            // The negative pid addresses the whole group; the waitpid after it reaps the killed
            // child.
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            *killed = true;
            return -1;
        }
        usleep(20000);
    }
}

}  // namespace

RunResult Run(const std::vector<std::string>& argv, const RunOptions& options) {
    RunResult r;
    TempDir dir("run");
    const std::string outPath = dir.Join("stdout"), errPath = dir.Join("stderr");
    if (argv.empty() || dir.Path().empty()) return r;
    pid_t pid = fork();
    if (pid == 0) Exec(argv, options, outPath, errPath);
    bool killed = false;
    if (pid > 0) r.status = Wait(pid, options.timeoutSeconds, &killed);
    if (killed) r.out = "[killed by the test's watchdog after " + std::to_string(options.timeoutSeconds) + " s]\n";
    r.out += ReadFile(outPath);
    if (!options.errorIntoOutput) r.err = ReadFile(errPath);
    return r;
}

}  // namespace testsupport
