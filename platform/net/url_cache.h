// A per-user URL cache with an index, and the download into it: stands in
// for the Windows Internet URL cache (GetUrlCacheEntryInfo,
// RetrieveUrlCacheEntryFile, UnlockUrlCacheEntryFile) and the URL moniker
// download with a bind-status callback (URLDownloadToCacheFile).
//
// The cache is a private folder (mode 0700; by default "url-cache/" in the
// private temporary folder of platform/win/temp_files.h) holding one file per
// entry (mode 0600) and the index "index", one line per entry: the URL, the
// file's name, its last-modified and its last-access time (seconds since
// 1970), separated by tabs; each change appends a line (a removal has no
// file), the last line of a URL holds, and the index is written anew when
// old lines outnumber the entries. Access times are kept in memory between
// changes. An entry is locked while a caller uses its file:
// a locked entry is neither replaced nor removed. Only http: and https: URLs
// are downloaded; URLs holding control characters are never cached. Safe to
// call from several threads at once; one cache object per folder and process.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/net/url_fetch.h"

// The bind-status codes a download reports, as the URL monikers number them.
enum eUrlBindStatus : int {
  eUrlBindFindingResource = 1,
  eUrlBindConnecting = 2,
  eUrlBindBeginDownloadData = 4,
  eUrlBindDownloadingData = 5,
  eUrlBindEndDownloadData = 6,
};

// progress and maximum in bytes (maximum 0 while the size is unknown), the
// status code and its text (the host for 1 and 2, the URL for 4 to 6).
using UrlBindStatusCallback =
    std::function<void(unsigned long long progress, unsigned long long maximum, int status, const std::string& text)>;

struct UrlCacheEntryInfo {
  std::string localPath;
  long long lastModified = 0;
  long long lastAccess = 0;
};

class CUrlCache {
 public:
  // The process's cache, in the default folder.
  static CUrlCache& Process();
  // A cache in the folder (made 0700 when missing; a folder that is a link
  // or not the user's own is refused, and every lookup then fails).
  explicit CUrlCache(std::string folder);
  CUrlCache(const CUrlCache&) = delete;
  CUrlCache& operator=(const CUrlCache&) = delete;

  const std::string& GetFolder() const { return m_folder; }

  // The entry of the URL whose file still exists.
  bool GetUrlCacheEntryInfo(const std::string& url, UrlCacheEntryInfo* info);
  // The rule the engine trusts an entry by: its last-modified time is not
  // later than its last-access time.
  static bool IsEntryValid(const UrlCacheEntryInfo& info) { return info.lastModified <= info.lastAccess; }
  // Locks the entry and gives its file; the access time becomes now.
  bool RetrieveUrlCacheEntryFile(const std::string& url, std::string* path);
  bool UnlockUrlCacheEntryFile(const std::string& url);

  // The file of the URL: a valid entry answers at once without a transfer;
  // otherwise the URL is downloaded into a new entry (a locked entry is
  // answered as it is). status reports the transfer. The result carries the
  // failure; on success path holds the cache file.
  UrlFetchResult URLDownloadToCacheFile(const std::string& url, std::string* path,
                                        const UrlBindStatusCallback& status = {},
                                        const UrlFetchOptions& options = {});

  // How many transfers this cache object has started.
  int GetTransferCount();

 private:
  struct Entry {
    std::string file;  // name inside the folder
    long long lastModified = 0;
    long long lastAccess = 0;
    int locks = 0;
  };
  bool usable() const { return !m_folder.empty(); }
  // With m_mutex held: the whole index anew, or one changed entry (null: removed).
  void saveIndex();
  void appendIndex(const std::string& url, const Entry* entry);

  std::mutex m_mutex;
  std::string m_folder;  // ends in '/'; empty when refused
  std::map<std::string, Entry> m_entries;
  int m_transfers = 0;
  std::size_t m_indexLines = 0;
};
