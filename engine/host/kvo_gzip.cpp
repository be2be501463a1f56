/*
 * Recognises gzip files and unpacks one into a new file whose path goes to the caller.
 * InflateGzipFile settles the output's name and opens it before it touches the input, then copies
 * through a 16 KB buffer, checking the running total ahead of each write. A failure inside the
 * copy only clears a flag, so one tail closes both files and then either deletes the output or
 * hands out its path.
 */
#include "engine/host/kvo_gzip.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "engine/core/kvo_regular_file.h"
#include "platform/win/temp_files.h"

bool IsGzipFile(const char* path)
{
    if (!path)
        return false;
    const char* dot = std::strrchr(path, '.');
    // The name decides first: a path ending in ".gz" gives true without the file being opened.
    if (dot && std::strcmp(dot, ".gz") == 0)
        return true;
    std::FILE* f = KvoOpenRegularFile(path);
    if (!f)
        return false;
    unsigned char magic[2] = {};
    const bool gz = std::fread(magic, 1, 2, f) == 2 && magic[0] == 0x1F && magic[1] == 0x8B;
    std::fclose(f);
    return gz;
}

namespace {

// The output's name: the file's name, its last extension replaced by
// ".gunzip" and that extension.
std::string InflatedName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Searched in the name alone, so a dot in a folder does not count: "/v1.2/scene" gives
    // "scene.gunz".
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return name + ".gunz";
    return name.substr(0, dot) + ".gunzip" + name.substr(dot);
}

} // namespace

int InflateGzipFile(const char* path, char* outName, int size, unsigned long long maxBytes)
{
    if (!path || !*path || !outName || size <= 5 || std::strlen(path) > static_cast<std::size_t>(size - 5))
        return 1;
    const std::string name = InflatedName(path);
    const std::string folder = ZorvPrivateTempFolder();
    if (folder.empty())
        return 1;
    ZorvTempFile out;
    out.path = folder + name;
    out.fd = ::open(out.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out.fd < 0) {
        // Taken (another load of the same name): a unique name ending the same way.
        const std::size_t dot = name.find(".gunz");
        // "scene.wrl.gunzip.gz" splits into "scene.wrl-" and ".gunzip.gz"; ".gunz" is found in
        // both endings that InflatedName makes.
        out = ZorvCreateTempFile(name.substr(0, dot) + "-", name.substr(dot));
    }
    if (out.fd < 0)
        return 1;
    gzFile in = gzopen(path, "rb");
    bool ok = in != nullptr;
    unsigned long long total = 0;
    char buffer[16384];
    while (ok) {
        const int n = gzread(in, buffer, sizeof buffer);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) {
            // A truncated stream reads as a short end: only a clean end counts.
            int code = Z_OK;
            gzerror(in, &code);
            ok = code == Z_OK || code == Z_STREAM_END;
            break;
        }
        total += static_cast<unsigned long long>(n);
        // Tested before the write: with maxBytes 20000, a first full buffer of 16384 is written, a
        // second makes 32768 and fails unwritten.
        if (total > maxBytes) {
            ok = false;
            break;
        }
        for (int done = 0; done < n;) {
            const ssize_t w = ::write(out.fd, buffer + done, static_cast<std::size_t>(n - done));
            if (w <= 0) {
                ok = false;
                break;
            }
            done += static_cast<int>(w);
        }
    }
    if (in && gzclose(in) != Z_OK)
        ok = false;
    if (::close(out.fd) != 0)
        ok = false;
    // The length test at the top knew only the input path; the folder and the final zero are
    // counted here, before the copy.
    if (!ok || out.path.size() + 1 > static_cast<std::size_t>(size)) {
        std::remove(out.path.c_str());
        return 1;
    }
    std::memcpy(outName, out.path.c_str(), out.path.size() + 1);
    return 0;
}
