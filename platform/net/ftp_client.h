// Stands in for the Windows Internet FTP classes (the internet session, the
// FTP connection, the remote file finder, put file and create directory):
// one FTP account over libcurl. The password is handed to libcurl only and
// never appears in a URL, a message or a log.
#pragma once

#include <ctime>
#include <memory>
#include <string>

class CFtpClient {
 public:
  // `server` is a host name, optionally with ":port" (21 by default).
  CFtpClient(const std::string& agent, const std::string& server, const std::string& user,
             const std::string& password);
  ~CFtpClient();
  CFtpClient(const CFtpClient&) = delete;
  CFtpClient& operator=(const CFtpClient&) = delete;

  // Logs in (the FTP connection); false when the server cannot be reached
  // or refuses the account.
  bool Connect();
  // The last-write time of a remote file (an absolute server path); false
  // when there is no such file.
  bool RemoteFileTime(const std::string& remotePath, std::time_t& time);
  // Sends a local file to the remote path, in ASCII or binary mode.
  bool PutFile(const std::string& localPath, const std::string& remotePath, bool ascii);
  // Creates one remote folder (its parent must exist).
  bool CreateDirectory(const std::string& remoteFolder);
  // The server's (or libcurl's) text of the last failure; never holds the
  // password.
  const std::string& LastError() const { return m_lastError; }

  // Waits for the server at most this long (connect) and per transfer.
  long m_connectTimeoutMs = 15000;
  long m_transferTimeoutMs = 300000;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  std::string m_lastError;
};

// The path part of an ftp: URL for an absolute server path: each segment
// percent-encoded, the leading "/" as "%2F" so that it names the root.
std::string FtpUrlPath(const std::string& remotePath);
