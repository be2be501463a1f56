// Fetches file:, http: and https: URLs over libcurl, into memory or into a
// private temporary file (platform/win/temp_files.h). Stands in for what the
// programs did with the Windows Internet functions.
//
// Every fetch has a connect time-out, a total time-out and a size limit;
// certificates and host names of https: servers are always checked;
// redirects are followed at most maxRedirects times and only to http: and
// https:. Proxies come from the usual environment variables. Safe to call
// from several threads at once.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

struct UrlFetchOptions {
  long connectTimeoutMs = 15000;
  long timeoutMs = 120000;                         // the whole transfer
  unsigned long long maxBytes = 256ull << 20;      // larger bodies fail
  long maxRedirects = 5;
  std::string userAgent = "Zorv";
  // Set only by tests: a PEM file of the certificate authorities to trust in
  // place of the system's bundle, so that a test server on the loopback
  // address can be reached over https. Certificates and host names are still
  // checked. Empty: the system's certificate store.
  std::string caBundlePath;
  // Called during the transfer with the bytes received so far and the
  // expected total (0 while the size is unknown); may be empty.
  std::function<void(unsigned long long received, unsigned long long total)> progress;
  // The protocols allowed for the URL itself (redirects: http and https only).
  bool allowFile = true;
  // When set, the transfer stops (TransferFailed, "cancelled") soon after the
  // flag turns true, also while the server sends nothing.
  const std::atomic<bool>* cancel = nullptr;
};

enum class UrlFetchStatus {
  Ok,
  UnsupportedScheme,  // not file:, http: or https:
  HttpError,          // the server answered with a status other than 2xx
  Timeout,            // connect or total time-out
  CertificateRefused, // the https: server's certificate or host name did not check out
  TooLarge,           // more than maxBytes
  WriteFailed,        // the temporary file could not be made or written
  TransferFailed,     // anything else curl reports (bad URL, no such file, refused redirect ...)
};

struct UrlFetchResult {
  UrlFetchStatus status = UrlFetchStatus::TransferFailed;
  long httpStatus = 0;       // the last HTTP status; 0 for file: and when none arrived
  int curlCode = 0;          // curl's result code
  std::string message;       // empty on success, else what went wrong
  std::string effectiveUrl;  // after redirects
  std::string contentType;   // as the server named it
  std::string data;          // FetchUrl: the body
  std::string path;          // FetchUrlToTempFile: the file; the caller removes it
  long long fileTime = -1;   // the server's Last-Modified time (seconds since 1970), -1 when none
  bool ok() const { return status == UrlFetchStatus::Ok; }
};

// The body of the URL in memory.
UrlFetchResult FetchUrl(const std::string& url, const UrlFetchOptions& options = {});

// The body of the URL in a new private temporary file whose name ends in
// suffix (for example ".wrl"); nothing is left behind when the fetch fails.
UrlFetchResult FetchUrlToTempFile(const std::string& url, std::string_view suffix,
                                  const UrlFetchOptions& options = {});
