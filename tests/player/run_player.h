// Runs the zorvplayer program in a child process with its stderr captured,
// and picks its "Error: " lines.
#pragma once
#include <fcntl.h>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

struct sRun {
    // Stays -1 unless the child exited by itself. A failed start, a death by signal and a timeout
    // give the same value; timedOut tells the last one apart.
    int status = -1;
    bool timedOut = false;
    std::string err;
};

// The child is killed after the timeout (timedOut set). With an address
// limit (bytes), the child runs under that limit of its address space.
inline sRun RunPlayer(const std::vector<std::string>& args, const std::string& errFile, int timeoutSeconds = 60,
                      rlim_t addressLimit = 0, const std::string& outFile = "")
{
    // The array points into the caller's strings, so they must stay unchanged until the child has
    // started. The null added last ends the list for exec.
    std::vector<char*> argv{const_cast<char*>(ZORV_PLAYER_PROGRAM)};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    sRun run;
    pid_t pid = 0;
    // The limit has to be set in the child, between fork and exec: posix_spawn has no action for
    // it, and set in the parent it would bind the calling process too.
    if (addressLimit) {
        // O_CLOEXEC closes these two descriptors at exec, while the copies dup2 makes on 1 and 2
        // lack the flag and stay open.
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        pid = ::fork();
        if (pid == 0) {
            // Only calls that are safe between fork and exec.
            ::dup2(err, 2);
            ::dup2(null, 1);
            const struct rlimit limit{addressLimit, addressLimit};
            ::setrlimit(RLIMIT_AS, &limit);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(err);
        ::close(null);
        if (pid < 0)
            return run;
    } else {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (outFile.empty())
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        else
            posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return run;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // This wait blocks until the killed child is reaped, so no zombie is left and nothing
            // more is written to errFile before it is read.
            waitpid(pid, &status, 0);
            run.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    run.status = !run.timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errFile);
    run.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
}

inline std::vector<std::string> ErrorLines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        // compare stops at the end of the text, so a last line shorter than seven characters is
        // unequal and does not throw.
        if (text.compare(start, 7, "Error: ") == 0)
            out.push_back(text.substr(start, end - start));
        // Without a final newline, end is the text's size, so start passes it and the loop ends.
        start = end + 1;
    }
    return out;
}
