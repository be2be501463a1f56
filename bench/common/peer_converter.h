// The yardstick of the loading and export benchmarks: Debian's tovrmlx3d
// (view3dscene) converting the same file, its output dropped, killed after a
// time limit.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

extern char** environ;

namespace peer_converter {

constexpr const char* kProgram = "/usr/bin/tovrmlx3d";
// tovrmlx3d gave no output within 300 s on many-shapes.x3d: it is stopped
// after this long and the run reports the limit.
constexpr auto kLimit = std::chrono::seconds(120);

// Runs "tovrmlx3d PATH [ENCODING_OPTION]" once per benchmark iteration; a
// missing program, a failed start, a run past the limit or a failed exit
// skips the benchmark with the reason.
inline void Run(benchmark::State& state, std::string path, std::string encodingOption)
{
    if (::access(kProgram, X_OK) != 0) {
        state.SkipWithError("tovrmlx3d is not installed (Debian's view3dscene)");
        return;
    }
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // An empty option leaves tovrmlx3d's default encoding.
        char* argv[] = {const_cast<char*>(kProgram), path.data(),
                        encodingOption.empty() ? nullptr : encodingOption.data(), nullptr};
        pid_t child = 0;
        int rc = posix_spawn(&child, kProgram, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            state.SkipWithError("tovrmlx3d could not be started");
            break;
        }
        auto deadline = std::chrono::steady_clock::now() + kLimit;
        int status = 0;
        bool late = false;
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                late = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (late) {
            state.SkipWithError("tovrmlx3d gave no output within the limit (120 s)");
            break;
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("tovrmlx3d failed");
            break;
        }
    }
}

} // namespace peer_converter
