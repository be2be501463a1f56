// The per-user URL cache and the download into it.
#include "platform/net/url_cache.h"

#include "platform/win/temp_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

namespace {

// The index holds one entry per line with tabs between the fields, so a tab or line end in a URL
// would corrupt it.
bool CacheableUrl(const std::string& url) {
  if (url.empty()) return false;
  for (unsigned char c : url)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

bool IsHttp(const std::string& url) {
  // Only the URL is lowered before comparing, so the scheme must be passed in lower case.
  auto starts = [&](const char* scheme) {
    const std::size_t n = std::char_traits<char>::length(scheme);
    if (url.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (static_cast<char>(std::tolower(static_cast<unsigned char>(url[i]))) != scheme[i]) return false;
    return true;
  };
  return starts("http://") || starts("https://");
}

// The host part of a web URL, for the finding and connecting texts.
std::string HostOf(const std::string& url) {
  std::size_t start = url.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  // The port stays in the result: for host:8080/a?b after the scheme, it is host:8080.
  std::size_t end = url.find_first_of("/?#", start);
  return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Makes or checks a private folder: a real folder of this user, mode 0700.
bool PrivateFolder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  // lstat does not follow links, so a symbolic link is refused even if it leads to a proper
  // folder.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  // Any right for group or others is taken away: 0755 & 077 is 055, so such a folder is set to
  // 0700.
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return false;
  return true;
}

// write may take only part of the text, so the loop goes on from where it stopped and repeats a
// call that a signal interrupted.
bool WriteAll(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    ssize_t w = ::write(fd, text.data() + done, text.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

CUrlCache& CUrlCache::Process() {
  // Built once, on first use. Without a private temp folder the cache gets an empty name and the
  // constructor leaves it without a folder.
  static CUrlCache cache(ZorvPrivateTempFolder().empty() ? std::string() : ZorvPrivateTempFolder() + "url-cache");
  return cache;
}

CUrlCache::CUrlCache(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty() || !PrivateFolder(folder)) return;
  m_folder = folder + "/";
  std::ifstream index(m_folder + "index");
  std::string line;
  // Replays the index from the start, so the last line for a URL decides. A line with fewer than
  // four fields is skipped.
  while (std::getline(index, line)) {
    std::istringstream fields(line);
    std::string url, file, modified, access;
    if (!std::getline(fields, url, '\t') || !std::getline(fields, file, '\t') ||
        !std::getline(fields, modified, '\t') || !std::getline(fields, access))
      continue;
    // Counts replaced and removed entries as well. With 100 entries left, the index is rewritten
    // once more than 264 lines were read.
    ++m_indexLines;
    if (file.empty()) {
      m_entries.erase(url);
      continue;
    }
    // Only plain names inside the folder are trusted from the index.
    if (file.find('/') != std::string::npos || file[0] == '.') continue;
    Entry entry;
    entry.file = file;
    entry.lastModified = std::atoll(modified.c_str());
    entry.lastAccess = std::atoll(access.c_str());
    m_entries[url] = entry;
  }
  index.close();
  // Lines of replaced and removed entries pile up: written anew when they
  // outnumber the entries.
  if (m_indexLines > 2 * m_entries.size() + 64) saveIndex();
}

// Writes a temporary file and renames it over the index, so a reader sees either the old index or
// the new one, never half of one.
void CUrlCache::saveIndex() {
  static std::atomic<unsigned> serial{0};
  ZorvTempFile out;
  // The process ID separates processes and the serial separates calls within one, so the exclusive
  // open below does not meet another writer's file.
  out.path = m_folder + "index.tmp-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
  out.fd = ::open(out.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out.fd < 0) return;
  std::string text;
  for (const auto& [url, entry] : m_entries)
    text += url + "\t" + entry.file + "\t" + std::to_string(entry.lastModified) + "\t" +
            std::to_string(entry.lastAccess) + "\n";
  bool ok = WriteAll(out.fd, text);
  ::close(out.fd);
  if (!ok || std::rename(out.path.c_str(), (m_folder + "index").c_str()) != 0) ::unlink(out.path.c_str());
  m_indexLines = m_entries.size();
}

// A null entry records a removal. The caller holds m_mutex, which protects the line count and
// keeps lines from this process in order.
void CUrlCache::appendIndex(const std::string& url, const Entry* entry) {
  // One line per change, so that a change costs the same however large the
  // cache is; a removal is a line without a file.
  const int fd = ::open((m_folder + "index").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  const std::string line = entry ? url + "\t" + entry->file + "\t" + std::to_string(entry->lastModified) + "\t" +
                                       std::to_string(entry->lastAccess) + "\n"
                                 : url + "\t\t0\t0\n";
  WriteAll(fd, line);
  ::close(fd);
  ++m_indexLines;
}

// Looks only and leaves the access time alone; info may be null when just the presence matters.
bool CUrlCache::GetUrlCacheEntryInfo(const std::string& url, UrlCacheEntryInfo* info) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!usable()) return false;
  auto it = m_entries.find(url);
  if (it == m_entries.end()) return false;
  const std::string path = m_folder + it->second.file;
  if (::access(path.c_str(), R_OK) != 0) {
    // An entry whose file has vanished is forgotten, unless it is locked: its lock count is still
    // needed for the matching unlock.
    if (it->second.locks == 0) {
      m_entries.erase(it);
      appendIndex(url, nullptr);
    }
    return false;
  }
  if (info) {
    info->localPath = path;
    info->lastModified = it->second.lastModified;
    info->lastAccess = it->second.lastAccess;
  }
  return true;
}

// Each success adds one lock and needs its own UnlockUrlCacheEntryFile. Locks exist in memory only
// and are not written to the index.
bool CUrlCache::RetrieveUrlCacheEntryFile(const std::string& url, std::string* path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!usable()) return false;
  auto it = m_entries.find(url);
  if (it == m_entries.end()) return false;
  ++it->second.locks;
  // Taking the larger value keeps the access time from moving back when the system clock does.
  it->second.lastAccess = std::max<long long>(it->second.lastAccess, static_cast<long long>(std::time(nullptr)));
  if (path) *path = m_folder + it->second.file;
  return true;
}

bool CUrlCache::UnlockUrlCacheEntryFile(const std::string& url) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_entries.find(url);
  // An unlock without a matching lock is refused, so the count cannot fall below zero.
  if (it == m_entries.end() || it->second.locks == 0) return false;
  --it->second.locks;
  return true;
}

// Counts the downloads started, including those that fail; answers from the cache do not add to
// it.
int CUrlCache::GetTransferCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_transfers;
}

// Answers from the cache if it can and otherwise downloads. The mutex is held for the lookup and
// for the final update but not during the transfer, so a slow server does not block other callers.
UrlFetchResult CUrlCache::URLDownloadToCacheFile(const std::string& url, std::string* path,
                                                 const UrlBindStatusCallback& status,
                                                 const UrlFetchOptions& options) {
  UrlFetchResult result;
  if (!usable()) {
    result.status = UrlFetchStatus::WriteFailed;
    result.message = "The URL cache folder cannot be used";
    return result;
  }
  if (!IsHttp(url)) {
    result.status = UrlFetchStatus::UnsupportedScheme;
    result.message = "Unsupported URL scheme: " + url.substr(0, url.find(':'));
    return result;
  }
  if (!CacheableUrl(url)) {
    result.status = UrlFetchStatus::TransferFailed;
    result.message = "The URL holds control characters";
    return result;
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(url);
    if (it != m_entries.end()) {
      const std::string file = m_folder + it->second.file;
      const bool present = ::access(file.c_str(), R_OK) == 0;
      UrlCacheEntryInfo info{file, it->second.lastModified, it->second.lastAccess};
      // A locked entry is used even when it is no longer valid, because its file must not be
      // replaced while someone reads it.
      if (present && (IsEntryValid(info) || it->second.locks > 0)) {
        it->second.lastAccess = std::max<long long>(it->second.lastAccess, static_cast<long long>(std::time(nullptr)));
        if (path) *path = file;
        result.status = UrlFetchStatus::Ok;
        result.effectiveUrl = url;
        result.path = file;
        return result;
      }
    }
    ++m_transfers;
  }
  const std::string host = HostOf(url);
  if (status) {
    status(0, 0, eUrlBindFindingResource, host);
    status(0, 0, eUrlBindConnecting, host);
  }
  UrlFetchOptions transfer = options;
  transfer.allowFile = false;
  // Makes the begin notice go out once, with the first bytes received and ahead of the first
  // progress notice.
  bool begun = false;
  if (status)
    transfer.progress = [&](unsigned long long received, unsigned long long total) {
      if (received == 0) return;
      if (!begun) {
        begun = true;
        status(0, total, eUrlBindBeginDownloadData, url);
      }
      status(received, total, eUrlBindDownloadingData, url);
    };
  std::string suffix;
  {
    // The entry's file keeps the URL's extension, so that readers that go by
    // the name see the same one.
    std::string name = url.substr(0, url.find_first_of("?#"));
    std::size_t slash = name.find_last_of('/');
    // "pic.png?x=1" gives ".png", while "a.b/readme" gives nothing because the dot belongs to a
    // folder. An extension may have 16 characters, dot included.
    std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash) && name.size() - dot <= 16 &&
        name.find_first_of("/\\", dot) == std::string::npos)
      suffix = name.substr(dot);
  }
  result = FetchUrlToTempFile(url, suffix, transfer);
  if (!result.ok()) return result;
  // Into the cache folder under a fresh name.
  std::size_t slash = result.path.find_last_of('/');
  const std::string name = "entry-" + result.path.substr(slash + 1);
  const std::string target = m_folder + name;
  // A rename puts the complete file in place in one step, so no reader finds a partial one.
  if (std::rename(result.path.c_str(), target.c_str()) != 0) {
    ::unlink(result.path.c_str());
    result.status = UrlFetchStatus::WriteFailed;
    result.message = "Could not write the URL cache";
    // The file is gone, so the result must not go on naming it.
    result.path.clear();
    return result;
  }
  result.path = target;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    const long long now = static_cast<long long>(std::time(nullptr));
    // Looked up afresh because another thread may have added, locked or removed the entry during
    // the transfer.
    auto it = m_entries.find(url);
    if (it != m_entries.end()) {
      // An unlocked old file can go, since the entry is about to point to the new one.
      if (it->second.locks == 0) {
        ::unlink((m_folder + it->second.file).c_str());
      } else {
        // Someone still reads the locked file: answer it and drop the new one.
        ::unlink(target.c_str());
        result.path = m_folder + it->second.file;
        if (path) *path = result.path;
        return result;
      }
    }
    Entry& entry = m_entries[url];
    entry.file = name;
    entry.lastAccess = now;
    // A negative file time means the server gave none, so the time of the download stands in.
    entry.lastModified = result.fileTime >= 0 ? result.fileTime : now;
    // The new entry is not locked; a caller who wants to keep the file has to retrieve it and so
    // lock it.
    entry.locks = 0;
    appendIndex(url, &entry);
  }
  if (path) *path = result.path;
  // Called after the mutex is released, so the callback may use the cache itself without a
  // deadlock.
  if (status) status(0, 0, eUrlBindEndDownloadData, url);
  return result;
}
