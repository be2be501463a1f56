// Loads many worlds, each in a child process of its own with a time limit,
// three at a time, and collects what each child wrote.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/host/application.h"
#include "platform/win/temp_files.h"

namespace corpus {

// Writes every console line of a load to a file.
class LineApp : public cApplication {
public:
    explicit LineApp(std::FILE* out) : cApplication(nullptr, nullptr), m_out(out) {}
    void WriteToConsole(const char* text) override { std::fprintf(m_out, "%s\n", text); }

private:
    std::FILE* m_out;
};

// True when the file name ends with one of the suffixes, in any letter case.
inline bool HasSuffix(const std::string& fileName, std::initializer_list<const char*> suffixes)
{
    std::string name = fileName;
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* suffix : suffixes) {
        std::size_t n = std::strlen(suffix);
        if (name.size() > n && name.compare(name.size() - n, std::string::npos, suffix) == 0)
            return true;
    }
    return false;
}

struct Outcome {
    std::string file;
    int status = -1; // 0 loaded, 1 failed, 2 crashed, 3 timed out
    std::string lines;
};

// The child's work: reads the file, writes its lines to out and answers its
// exit code (0 when the world loaded).
using ChildWork = int (*)(const std::string& path, std::FILE* out);

// Children are forked from this thread only; each is killed after the limit.
inline std::vector<Outcome> LoadAll(const std::vector<std::string>& files, ChildWork work,
                                    std::chrono::seconds limit = std::chrono::seconds(30))
{
    struct Running {
        std::size_t index;
        std::string log;
        std::chrono::steady_clock::time_point deadline;
    };
    std::vector<Outcome> outcomes(files.size());
    std::map<pid_t, Running> running;
    std::size_t next = 0;
    while (next < files.size() || !running.empty()) {
        while (running.size() < 3 && next < files.size()) {
            std::string log = ZorvPrivateTempFolder() + "corpus-" + std::to_string(::getpid()) + "-" +
                              std::to_string(next) + ".log";
            pid_t child = fork();
            if (child == 0) {
                std::FILE* out = std::fopen(log.c_str(), "w");
                int code = work(files[next], out ? out : stderr);
                if (out)
                    std::fclose(out);
                _exit(code);
            }
            running[child] = {next, log, std::chrono::steady_clock::now() + limit};
            outcomes[next].file = files[next];
            ++next;
        }
        for (auto it = running.begin(); it != running.end();) {
            int wstatus = 0;
            Outcome& o = outcomes[it->second.index];
            pid_t done = waitpid(it->first, &wstatus, WNOHANG);
            bool late = done == 0 && std::chrono::steady_clock::now() > it->second.deadline;
            if (late) {
                kill(it->first, SIGKILL);
                waitpid(it->first, &wstatus, 0);
                o.status = 3;
            } else if (done == it->first) {
                o.status = WIFEXITED(wstatus) ? (WEXITSTATUS(wstatus) == 0 ? 0 : 1) : 2;
            } else {
                ++it;
                continue;
            }
            std::ifstream in(it->second.log);
            o.lines.assign(std::istreambuf_iterator<char>(in), {});
            std::remove(it->second.log.c_str());
            it = running.erase(it);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return outcomes;
}

} // namespace corpus
