// The previewer's single-instance channel, which the studio and the player
// both include: a running windowed player listens on a Unix socket in the
// user's private runtime folder; a studio that wants a file previewed hands
// the file's path to it instead of starting a second player. Only the same
// user's processes are heard.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace preview_channel {

// $ZORV_PREVIEW_CHANNEL when set (tests), else zorvplayer.sock in
// $XDG_RUNTIME_DIR, else in $TMPDIR/zorv-<uid> (/tmp without TMPDIR; made
// with mode 0700 and used only when it is the user's own). Empty when there
// is no such place (the channel is then not used).
inline std::string SocketPath() {
  if (const char* forced = std::getenv("ZORV_PREVIEW_CHANNEL"); forced && *forced) return forced;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
    return std::string(runtime) + "/zorvplayer.sock";
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/zorv-" +
                             std::to_string(static_cast<unsigned long>(::getuid()));
  ::mkdir(folder.c_str(), 0700);
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
      (info.st_mode & 077) != 0)
    return std::string();
  return folder + "/zorvplayer.sock";
}

inline bool FillAddress(sockaddr_un& address, const std::string& path) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  return true;
}

// Hands the file to a running previewer: true when one took it.
inline bool Send(const std::string& file) {
  sockaddr_un address;
  if (file.find('\n') != std::string::npos || !FillAddress(address, SocketPath())) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool sent = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  const std::string line = file + "\n";
  if (sent) sent = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
  // The previewer answers "ok" once it has the path.
  char answer[3] = {};
  if (sent) sent = ::recv(fd, answer, 2, MSG_WAITALL) == 2 && std::memcmp(answer, "ok", 2) == 0;
  ::close(fd);
  return sent;
}

// Listens when no other previewer does: the socket (non-blocking), or -1.
inline int Listen() {
  const std::string path = SocketPath();
  sockaddr_un address;
  if (!FillAddress(address, path)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // A socket left by a previewer that ended is taken over; a live one is not.
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool live = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (probe >= 0) ::close(probe);
    struct stat info {};
    if (live || ::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || ::unlink(path.c_str()) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      return -1;
    }
  }
  ::chmod(path.c_str(), 0600);
  if (::listen(fd, 4) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// One waiting sender's file (empty when none, or not the same user).
inline std::string Receive(int listenFd) {
  const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return std::string();
  ucred peer {};
  socklen_t size = sizeof peer;
  std::string file;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid()) {
    timeval timeout{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    char c = 0;
    while (file.size() < 4096 && ::recv(fd, &c, 1, 0) == 1 && c != '\n') file += c;
    if (c == '\n' && !file.empty())
      (void)!::send(fd, "ok", 2, MSG_NOSIGNAL);
    else
      file.clear();
  }
  ::close(fd);
  return file;
}

// Stops listening and removes the socket.
inline void Close(int listenFd) {
  if (listenFd < 0) return;
  ::close(listenFd);
  ::unlink(SocketPath().c_str());
}

}  // namespace preview_channel
