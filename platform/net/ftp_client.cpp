/*
 * Wraps one libcurl easy handle as an FTP client for a single server and account. Each request
 * goes through FtpPrepare, which resets the handle and sets the shared options, then adds its own
 * options and runs curl_easy_perform. The reset keeps one request's settings from leaking into the
 * next, while the connection stays open for reuse. The handle and its error buffer are shared by
 * the requests, so one object must not serve two threads at once.
 */
#include "platform/net/ftp_client.h"

#include <curl/curl.h>

#include <cstdio>
#include <mutex>

namespace {

// libcurl needs its global set-up before the first handle; call_once lets several clients be
// constructed concurrently.
void FtpGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Claims all bytes as handled: a smaller count would make libcurl abort the transfer, and without
// a callback the data would go to standard output.
size_t FtpDiscard(char*, size_t size, size_t count, void*) { return size * count; }

size_t FtpReadFromFile(char* buffer, size_t size, size_t count, void* user) {
  // fread counts items while libcurl expects bytes, hence the multiplication. A result of 0 ends
  // the upload.
  return std::fread(buffer, size, count, static_cast<FILE*>(user)) * size;
}

bool FtpIsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

// "/a b/c" becomes "%2Fa%20b/c": the space is 0x20, so its two halves give the digits 2 and 0.
// Slashes after the first stay as separators.
std::string FtpUrlPath(const std::string& remotePath) {
  std::string out;
  size_t start = 0;
  if (!remotePath.empty() && remotePath[0] == '/') {
    out = "%2F";
    start = 1;
  }
  static const char kHex[] = "0123456789ABCDEF";
  for (size_t i = start; i < remotePath.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(remotePath[i]);
    if (c == '/' || FtpIsUnreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

struct CFtpClient::Impl {
  CURL* curl = nullptr;
  std::string agent, base, user, password;
  char error[CURL_ERROR_SIZE] = {};
};

CFtpClient::CFtpClient(const std::string& agent, const std::string& server, const std::string& user,
                       const std::string& password)
    : m_impl(std::make_unique<Impl>()) {
  FtpGlobalInit();
  // May return null, which is why each request checks the handle first.
  m_impl->curl = curl_easy_init();
  m_impl->agent = agent;
  m_impl->base = "ftp://" + server + "/";
  m_impl->user = user;
  m_impl->password = password;
}

CFtpClient::~CFtpClient() {
  if (m_impl->curl) curl_easy_cleanup(m_impl->curl);
}

namespace {

// The options every request shares; the handle keeps its connection
// between requests.
void FtpPrepare(CURL* curl, const std::string& url, const std::string& agent, const std::string& user,
             const std::string& password, char* error, long connectMs, long totalMs) {
  // Clears the options but keeps live connections, so a later request need not log in again.
  curl_easy_reset(curl);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
  // libcurl keeps this pointer rather than a copy, so the buffer lives in Impl beside the handle.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, totalMs);
  // Keeps libcurl from using signals for timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Active mode, as the upload always used.
  curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
  // Sends the whole path in the file command instead of changing into each folder first.
  curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, FtpDiscard);
  // Otherwise a failure without its own text would report the message of an earlier request.
  error[0] = 0;
}

}  // namespace

#define ZORV_FTP_PREPARE(url, totalMs)                                                                  \
  FtpPrepare(m_impl->curl, url, m_impl->agent, m_impl->user, m_impl->password, m_impl->error, m_connectTimeoutMs, \
          totalMs)

namespace {

std::string FtpErrorText(CURLcode code, const char* buffer) {
  return buffer && *buffer ? std::string(buffer) : std::string(curl_easy_strerror(code));
}

}  // namespace

bool CFtpClient::Connect() {
  if (!m_impl->curl) return false;
  // A line end in the account would start another FTP command.
  if ((m_impl->user + m_impl->password + m_impl->base).find_first_of("\r\n") != std::string::npos) {
    m_lastError = "the account holds a line end";
    return false;
  }
  // The limit covers connecting and logging in together: 15000 ms by default gives 30000 ms in
  // total.
  ZORV_FTP_PREPARE(m_impl->base, m_connectTimeoutMs * 2);
  // Logs in without fetching a folder listing.
  curl_easy_setopt(m_impl->curl, CURLOPT_NOBODY, 1L);
  const CURLcode code = curl_easy_perform(m_impl->curl);
  if (code == CURLE_OK) return true;
  m_lastError = FtpErrorText(code, m_impl->error);
  return false;
}

bool CFtpClient::RemoteFileTime(const std::string& remotePath, std::time_t& time) {
  if (!m_impl->curl) return false;
  ZORV_FTP_PREPARE(m_impl->base + FtpUrlPath(remotePath), m_transferTimeoutMs);
  curl_easy_setopt(m_impl->curl, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(m_impl->curl, CURLOPT_FILETIME, 1L);
  const CURLcode code = curl_easy_perform(m_impl->curl);
  if (code != CURLE_OK) return false;
  curl_off_t stamp = -1;
  // The stamp stays negative when the server gives no time. The caller's variable is written only
  // on success.
  if (curl_easy_getinfo(m_impl->curl, CURLINFO_FILETIME_T, &stamp) != CURLE_OK || stamp < 0) return false;
  time = static_cast<std::time_t>(stamp);
  return true;
}

bool CFtpClient::PutFile(const std::string& localPath, const std::string& remotePath, bool ascii) {
  if (!m_impl->curl) return false;
  // Opened before the server is contacted, so an unreadable file costs no transfer.
  FILE* in = std::fopen(localPath.c_str(), "rb");
  if (!in) {
    m_lastError = "cannot read " + localPath;
    return false;
  }
  ZORV_FTP_PREPARE(m_impl->base + FtpUrlPath(remotePath), m_transferTimeoutMs);
  curl_easy_setopt(m_impl->curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(m_impl->curl, CURLOPT_READFUNCTION, FtpReadFromFile);
  curl_easy_setopt(m_impl->curl, CURLOPT_READDATA, in);
  curl_easy_setopt(m_impl->curl, CURLOPT_TRANSFERTEXT, ascii ? 1L : 0L);
  const CURLcode code = curl_easy_perform(m_impl->curl);
  // libcurl reads from the file during the transfer, so it can be closed only afterwards.
  std::fclose(in);
  if (code == CURLE_OK) return true;
  m_lastError = FtpErrorText(code, m_impl->error);
  return false;
}

bool CFtpClient::CreateDirectory(const std::string& remoteFolder) {
  // The name goes into the command as it is, without percent-encoding, so a line end in it would
  // start a second command.
  if (!m_impl->curl || remoteFolder.empty() || remoteFolder.find_first_of("\r\n") != std::string::npos) return false;
  ZORV_FTP_PREPARE(m_impl->base, m_transferTimeoutMs);
  curl_easy_setopt(m_impl->curl, CURLOPT_NOBODY, 1L);
  const std::string command = "MKD " + remoteFolder;
  curl_slist* quote = curl_slist_append(nullptr, command.c_str());
  curl_easy_setopt(m_impl->curl, CURLOPT_QUOTE, quote);
  const CURLcode code = curl_easy_perform(m_impl->curl);
  // libcurl does not copy the list, so it must stay alive until the request has finished.
  curl_slist_free_all(quote);
  if (code == CURLE_OK) return true;
  m_lastError = FtpErrorText(code, m_impl->error);
  return false;
}
