// URL fetching over libcurl.
#include "platform/net/url_fetch.h"

#include "platform/win/temp_files.h"

#include <curl/curl.h>

#include <cerrno>
#include <mutex>

#include <unistd.h>

namespace {

// curl_global_init must run once before any transfer and concurrent first calls must not overlap,
// so call_once makes later callers wait until the first has finished.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool HasScheme(const std::string& url, std::string_view scheme) {
  if (url.size() <= scheme.size() || url[scheme.size()] != ':') return false;
  for (size_t i = 0; i < scheme.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != scheme[i]) return false;
  }
  return true;
}

// Carries one transfer's body from WriteBody to its target: memory when that is set, otherwise fd.
// The two flags record why WriteBody stopped, because curl reports both cases as the same write
// error.
struct Sink {
  unsigned long long limit = 0;
  unsigned long long received = 0;
  bool tooLarge = false;
  bool writeFailed = false;
  std::string* memory = nullptr;
  int fd = -1;
};

// A non-zero return makes curl abort, which Fetch reports as TransferFailed. Negative counts are
// passed on as 0, which for the total means unknown.
int TransferProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  const auto* options = static_cast<const UrlFetchOptions*>(user);
  if (options->cancel && options->cancel->load()) return 1;
  if (options->progress)
    options->progress(now > 0 ? static_cast<unsigned long long>(now) : 0ull,
                      total > 0 ? static_cast<unsigned long long>(total) : 0ull);
  return 0;
}

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t n = size * count;
  // The whole chunk is refused once it would pass the limit: with limit 10 and 8 bytes received, a
  // chunk of 3 stops the transfer and nothing of it is stored.
  if (sink->received + n > sink->limit) {
    sink->tooLarge = true;
    return 0;  // makes curl stop with a write error
  }
  sink->received += n;
  if (sink->memory) {
    sink->memory->append(data, n);
    return n;
  }
  size_t done = 0;
  // write may take fewer bytes than asked or be interrupted by a signal, so it repeats until the
  // chunk is out.
  while (done < n) {
    ssize_t w = write(sink->fd, data + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      sink->writeFailed = true;
      return 0;
    }
    done += static_cast<size_t>(w);
  }
  return n;
}

// Runs one blocking transfer into the sink and fills every field of the result except data and
// path, which the two public functions handle.
void Fetch(const std::string& url, const UrlFetchOptions& options, Sink& sink, UrlFetchResult& result) {
  // file: passes only with allowFile set; http: and https: pass either way. The check comes before
  // curl is touched, so a refused URL gets its own status.
  if ((!options.allowFile || !HasScheme(url, "file")) && !HasScheme(url, "http") && !HasScheme(url, "https")) {
    result.status = UrlFetchStatus::UnsupportedScheme;
    result.message = "Unsupported URL scheme: " + url.substr(0, url.find(':'));
    return;
  }
  GlobalInit();
  CURL* curl = curl_easy_init();
  if (!curl) {
    result.status = UrlFetchStatus::TransferFailed;
    result.message = "Could not start a transfer";
    return;
  }
  // curl writes its error text here, so the array must live until the handle is cleaned up.
  char errors[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errors);
  // Keeps curl from using signals for time-outs, which would disturb a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, options.allowFile ? "file,http,https" : "http,https");
  // Without this request the CURLINFO_FILETIME_T query below would give -1 and fileTime would stay
  // unset.
  curl_easy_setopt(curl, CURLOPT_FILETIME, 1L);
  // curl leaves the progress function uncalled until NOPROGRESS is turned off, so a cancel flag
  // alone also needs it.
  if (options.progress || options.cancel) {
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, TransferProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &options);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  }
  // Narrower than the list above: a server cannot redirect to a file: URL even when allowFile
  // permits one as the start.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, options.maxRedirects > 0 ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, options.maxRedirects);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.timeoutMs);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.caBundlePath.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options.caBundlePath.c_str());
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  // Stops early when the server announces too large a size; WriteBody enforces the same limit when
  // the size is not known beforehand.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
  curl_easy_setopt(curl, CURLOPT_USERAGENT, options.userAgent.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);

  CURLcode code = curl_easy_perform(curl);
  result.curlCode = static_cast<int>(code);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  result.httpStatus = status;
  // The strings that getinfo returns belong to the handle, so they are copied before
  // curl_easy_cleanup.
  if (const char* effective = nullptr; curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK &&
                                       effective)
    result.effectiveUrl = effective;
  if (const char* type = nullptr; curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
    result.contentType = type;
  if (curl_off_t when = -1; curl_easy_getinfo(curl, CURLINFO_FILETIME_T, &when) == CURLE_OK && when >= 0)
    result.fileTime = static_cast<long long>(when);
  const bool isHttp = !HasScheme(url, "file");

  // FAILONERROR reacts to codes from 400 up. A 302 with maxRedirects 0 still ends as CURLE_OK and
  // becomes an HttpError here.
  if (code == CURLE_OK && isHttp && (status < 200 || status > 299)) {
    result.status = UrlFetchStatus::HttpError;
    result.message = "HTTP status " + std::to_string(status);
  } else if (code == CURLE_OK) {
    // The order of the following tests matters: the sink's flags come before the curl codes, or a
    // full disk and an oversized body would both end as TransferFailed.
    result.status = UrlFetchStatus::Ok;
  } else if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    result.status = UrlFetchStatus::TooLarge;
    result.message = "The file is larger than the limit of " + std::to_string(options.maxBytes) + " bytes";
  } else if (sink.writeFailed) {
    result.status = UrlFetchStatus::WriteFailed;
    result.message = "Could not write the temporary file";
  } else if (code == CURLE_HTTP_RETURNED_ERROR) {
    result.status = UrlFetchStatus::HttpError;
    result.message = "HTTP status " + std::to_string(status);
  } else if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE) {
    result.status = UrlFetchStatus::CertificateRefused;
    result.message = errors[0] ? errors : curl_easy_strerror(code);
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    result.status = UrlFetchStatus::Timeout;
    result.message = errors[0] ? errors : curl_easy_strerror(code);
  } else {
    result.status = UrlFetchStatus::TransferFailed;
    result.message = errors[0] ? errors : curl_easy_strerror(code);
  }
  curl_easy_cleanup(curl);
}

}  // namespace

UrlFetchResult FetchUrl(const std::string& url, const UrlFetchOptions& options) {
  UrlFetchResult result;
  Sink sink;
  sink.limit = options.maxBytes;
  sink.memory = &result.data;
  Fetch(url, options, sink, result);
  // A transfer can fail halfway, so the part already received is dropped.
  if (!result.ok()) result.data.clear();
  return result;
}

UrlFetchResult FetchUrlToTempFile(const std::string& url, std::string_view suffix, const UrlFetchOptions& options) {
  UrlFetchResult result;
  ZorvTempFile file = ZorvCreateTempFile("zorv-fetch-", suffix);
  if (file.fd < 0) {
    result.status = UrlFetchStatus::WriteFailed;
    result.message = "Could not make a temporary file";
    return result;
  }
  Sink sink;
  sink.limit = options.maxBytes;
  sink.fd = file.fd;
  Fetch(url, options, sink, result);
  // A delayed write error may show up only at close. It replaces a success but leaves an earlier
  // failure's status and message in place.
  if (close(file.fd) != 0 && result.ok()) {
    result.status = UrlFetchStatus::WriteFailed;
    result.message = "Could not write the temporary file";
  }
  // The path is handed out only on success, and the caller then owns the file; otherwise it is
  // deleted here.
  if (result.ok()) {
    result.path = file.path;
  } else {
    unlink(file.path.c_str());
  }
  return result;
}
