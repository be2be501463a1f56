/*
 * Speaks enough FTP over plain sockets for a client to log in, make folders, ask for times and
 * sizes, and store files below a root folder. One thread accepts connections and starts a further
 * thread for each, which runs the command loop in Serve. Login, transfer type and data address
 * belong to that session; the record of stored types is shared and guarded by the mutex. EPRT or
 * PORT must come before STOR, because the server itself dials the address they leave.
 */
#include "tests/platform/net/loopback_ftp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>

#include "tests/platform/net/loopback_http_server.h"

namespace {

void Send(int fd, const std::string& text) {
  const std::string line = text + "\r\n";
  (void)!::write(fd, line.data(), line.size());
}

// Reads single bytes so that nothing behind the line is swallowed. The ending "\r\n" or "\n" is
// removed. End of stream, an error or a receive timeout gives false, and an unfinished line
// doesn't count.
bool ReadLine(int fd, std::string& line) {
  line.clear();
  char c = 0;
  while (::read(fd, &c, 1) == 1) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    line += c;
  }
  return false;
}

// Returns a connected socket that the caller must close, or -1 with nothing left open.
int ConnectTo(const std::string& host, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

LoopbackFtpServer::LoopbackFtpServer(std::string root, std::string user, std::string password)
    : m_root(std::move(root)), m_user(std::move(user)), m_password(std::move(password)) {
  m_listen = ListenOnLoopback(m_port);
  m_acceptor = std::thread([this] {
    while (!m_stop) {
      pollfd p{m_listen, POLLIN, 0};
      // Waking every 100 ms lets the loop notice m_stop; a plain accept could block the destructor
      // for good.
      if (::poll(&p, 1, 100) <= 0) continue;
      const int client = ::accept(m_listen, nullptr, nullptr);
      if (client < 0) continue;
      std::lock_guard<std::mutex> lock(m_mutex);
      m_clients.emplace_back([this, client] { Serve(client); });
    }
  });
}

LoopbackFtpServer::~LoopbackFtpServer() {
  m_stop = true;
  if (m_acceptor.joinable()) m_acceptor.join();
  // The acceptor has ended, so no thread is added during this walk. A session idle in ReadLine
  // ends when its client hangs up or after ten seconds without a byte.
  for (std::thread& t : m_clients) t.join();
  if (m_listen >= 0) ::close(m_listen);
}

std::map<std::string, char> LoopbackFtpServer::StoredTypes() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_types;
}

void LoopbackFtpServer::Serve(int fd) {
  Send(fd, "220 loopback");
  std::string line, user, host;
  bool loggedIn = false;
  int dataPort = 0;
  char type = 'A';
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  while (!m_stop && ReadLine(fd, line)) {
    const size_t blank = line.find(' ');
    // "STOR /d/e.bin" gives STOR and "/d/e.bin". Without a blank the whole line is the verb and
    // arg is empty.
    std::string verb = line.substr(0, blank), arg = blank == std::string::npos ? "" : line.substr(blank + 1);
    for (char& c : verb) c = static_cast<char>(toupper(c));
    // Plain joining: the argument has to bring its own leading slash.
    const std::string local = m_root + arg;
    struct stat info {};
    if (verb == "USER") {
      user = arg;
      Send(fd, "331 password");
    } else if (verb == "PASS") {
      loggedIn = user == m_user && arg == m_password;
      Send(fd, loggedIn ? "230 in" : "530 no");
    } else if (!loggedIn) {
      Send(fd, "530 log in first");
    } else if (verb == "PWD") {
      Send(fd, "257 \"/\"");
    } else if (verb == "TYPE") {
      type = arg.empty() ? 'A' : arg[0];
      Send(fd, "200 type");
    } else if (verb == "EPRT") {
      // |1|127.0.0.1|port|
      const size_t a = arg.find('|', 1), b = arg.find('|', a + 1), c = arg.find('|', b + 1);
      host = arg.substr(a + 1, b - a - 1);
      dataPort = std::atoi(arg.substr(b + 1, c - b - 1).c_str());
      Send(fd, "200 eprt");
    } else if (verb == "PORT") {
      int h[6] = {};
      std::sscanf(arg.c_str(), "%d,%d,%d,%d,%d,%d", &h[0], &h[1], &h[2], &h[3], &h[4], &h[5]);
      host = std::to_string(h[0]) + "." + std::to_string(h[1]) + "." + std::to_string(h[2]) + "." + std::to_string(h[3]);
      // The port comes as two bytes, high one first: 7,208 is 7 * 256 + 208 = 2000.
      dataPort = h[4] * 256 + h[5];
      Send(fd, "200 port");
    } else if (verb == "MKD") {
      Send(fd, ::mkdir(local.c_str(), 0755) == 0 ? "257 made" : "550 cannot");
    } else if (verb == "MDTM" || verb == "SIZE") {
      // A folder is answered like a missing file.
      if (::stat(local.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        Send(fd, "550 none");
      } else if (verb == "SIZE") {
        Send(fd, "213 " + std::to_string(info.st_size));
      } else {
        char stamp[32];
        // MDTM times are in UTC, hence gmtime.
        std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", std::gmtime(&info.st_mtime));
        Send(fd, std::string("213 ") + stamp);
      }
    } else if (verb == "REST") {
      Send(fd, "350 rest");
    } else if (verb == "STOR") {
      // Checked before any data connection is made, so a put into an absent folder fails with 553
      // and the session goes on.
      const std::string parent = local.substr(0, local.rfind('/'));
      if (::stat(parent.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        Send(fd, "553 no folder");
        continue;
      }
      Send(fd, "150 go");
      const int data = ConnectTo(host, dataPort);
      std::ofstream out(local, std::ios::binary);
      char buffer[4096];
      ssize_t got = 0;
      while (data >= 0 && (got = ::read(data, buffer, sizeof buffer)) > 0) out.write(buffer, got);
      if (data >= 0) ::close(data);
      // The file is closed and its type recorded before the 226 goes out, so a client that has
      // seen the reply finds both complete.
      out.close();
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_types[arg] = type;
      }
      Send(fd, data >= 0 ? "226 done" : "425 no data");
    } else if (verb == "QUIT") {
      Send(fd, "221 bye");
      break;
    } else {
      Send(fd, "502 not here");
    }
  }
  ::close(fd);
}
