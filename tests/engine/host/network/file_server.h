// An in-process HTTP server on 127.0.0.1 that serves files from memory, for
// the URL loading tests and the benchmark: each path answers its body (with
// or without a Content-Length), others 404; a query is ignored; requests are
// counted per path.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "tests/platform/net/loopback_http_server.h"

// Answers HTTP requests from a map of paths to bodies, on one background thread that runs from
// construction to destruction. The test's thread fills the map with Put and reads the counts while
// the server thread looks files up, so the maps are shared under one mutex and the total is
// atomic. A request is counted before its answer is sent, so a client that has its answer finds it
// counted.
class CFileServer {
public:
    CFileServer()
    {
        m_listen = ListenOnLoopback(m_port);
        // Started in the body, not in the initializer list: the mutex and maps are declared after
        // the thread and must exist before it runs.
        m_thread = std::thread([this] { ServeConnections(m_listen, m_stop, [this](int fd) { Answer(fd); }); });
    }
    ~CFileServer()
    {
        // The order matters: the flag ends the serving loop, the join waits for it, and only then
        // may the socket it uses be closed.
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    CFileServer(const CFileServer&) = delete;
    CFileServer& operator=(const CFileServer&) = delete;

    // A second Put for the same path replaces the body, also while the server runs.
    void Put(const std::string& path, const std::string& body, bool withLength = true)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_files[path] = {body, withLength};
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    std::string Root() const { return Url("/"); }
    // The path is given without its query. Requests answered with 404 count too, and a path never
    // asked for gives 0.
    int Requests(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests[path];
    }
    int AllRequests() const { return m_all.load(); }

private:
    struct File {
        std::string body;
        bool withLength = true;
    };

    static void SendAll(int fd, const std::string& s)
    {
        std::size_t done = 0;
        while (done < s.size()) {
            // A send may take only part of the data, so the loop goes on from what is done.
            // MSG_NOSIGNAL turns a client that has left into an error return instead of a SIGPIPE
            // that would end the process.
            const ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += static_cast<std::size_t>(n);
        }
    }

    void Answer(int fd)
    {
        std::string request;
        char buffer[4096];
        // Headers may arrive in pieces; reading ends at the blank line, or once 64 KB have come.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        // For "GET /a.wrl?x=1 HTTP/1.1" start is 4, the path is "/a.wrl?x=1", and the cut below
        // leaves "/a.wrl".
        const std::size_t start = request.find(' ') + 1;
        std::string path = request.substr(start, request.find(' ', start) - start);
        // The query is not part of the file's name.
        path = path.substr(0, path.find('?'));
        ++m_all;
        File file;
        bool found = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_requests[path];
            auto it = m_files.find(path);
            if (it != m_files.end()) {
                // Copied under the lock, so a slow client does not hold up Put or the counts.
                file = it->second;
                found = true;
            }
        }
        if (!found) {
            SendAll(fd, "HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: application/octet-stream\r\n";
        // Without a length the client finds the end of the body when the connection closes.
        if (file.withLength)
            head += "Content-Length: " + std::to_string(file.body.size()) + "\r\n";
        SendAll(fd, head + "\r\n" + file.body);
    }

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_all{0};
    std::thread m_thread;
    std::mutex m_mutex;
    std::map<std::string, File> m_files;
    std::map<std::string, int> m_requests;
};
