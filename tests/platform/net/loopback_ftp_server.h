// A small FTP server on 127.0.0.1 for the upload tests: one account, files
// kept below a root folder, active-mode transfers (EPRT and PORT), MKD that
// needs the parent, MDTM and SIZE; it notes the transfer type of each STOR.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackFtpServer {
 public:
  LoopbackFtpServer(std::string root, std::string user, std::string password);
  ~LoopbackFtpServer();
  int port() const { return m_port; }
  // The type ('A' or 'I') each stored path (server path) was sent in.
  std::map<std::string, char> StoredTypes();

 private:
  void Serve(int client);
  std::string m_root, m_user, m_password;
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_acceptor;
  std::vector<std::thread> m_clients;
  std::mutex m_mutex;
  std::map<std::string, char> m_types;
};
