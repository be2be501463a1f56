// The decoder of the studio's scrambled scenes (".zv3d"): the engine loads
// this library by its absolute path beside libzorvcore.so and binds its two
// entry points by name. The format and its constants are those of
// platform/shared/scramble_format.h; the key is the studio's setting (its
// installed default when unset) and is never written anywhere.
#include "platform/shared/scramble_format.h"
#include "platform/shared/scramble_key.h"
#include "platform/win/temp_files.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#define ZORVCRYP_EXPORT extern "C" __attribute__((visibility("default")))

using namespace zorv_scramble;

namespace {

bool HasHeader(std::FILE* f)
{
    unsigned char head[sizeof kScrambleHeader] = {};
    return std::fread(head, 1, sizeof head, f) == sizeof head && std::memcmp(head, kScrambleHeader, sizeof head) == 0;
}

// The scrambler's running state; one object decodes one file.
class Descrambler {
public:
    explicit Descrambler(const std::string& key) : m_key(key) {}

    // Decodes one block in place; the position restarts with every block.
    void Block(unsigned char* data, std::size_t n)
    {
        const std::size_t length = m_key.size();
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t a = m_a;
            m_a += m_b;
            m_b += std::uint32_t(std::int32_t(static_cast<signed char>(m_key[i % length]))) + m_c;
            m_c += kScrambleStep;
            const auto pos = std::uint32_t(i);
            const auto k = static_cast<unsigned char>(m_key[(kScrambleKeyMultiplier * pos) % length]);
            const unsigned bit = (k + kScramblePositionMultiplier * pos) % 8;
            data[i] = static_cast<unsigned char>((data[i] ^ (1u << bit)) + static_cast<unsigned char>(a));
        }
    }

private:
    std::string m_key;
    std::uint32_t m_a = kScrambleInitialA;
    std::uint32_t m_b = kScrambleInitialB;
    std::uint32_t m_c = kScrambleInitialC;
};

// The studio scrambles world files only: the decoded start must be a gzip
// stream or name "vrml" or "x3d" in its first 200 bytes. Anything else means a
// wrong key or a damaged file, and is a failed decode rather than a world
// that then reads as nothing.
bool LooksLikeWorld(const unsigned char* data, std::size_t n)
{
    if (n >= 2 && data[0] == 0x1F && data[1] == 0x8B)
        return true;
    std::string head;
    for (std::size_t i = 0; i < n && i < 199 && data[i]; ++i)
        head += static_cast<char>(std::tolower(data[i]));
    return head.find("vrml") != std::string::npos || head.find("x3d") != std::string::npos;
}

bool WriteAll(int fd, const unsigned char* data, std::size_t n)
{
    while (n > 0) {
        ssize_t w = ::write(fd, data, n);
        if (w <= 0)
            return false;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

} // namespace

// 1 when the file begins with the scrambled-scene header, else 0.
ZORVCRYP_EXPORT int KvoTestForEncrypt(const char* path)
{
    if (!path || !*path)
        return 0;
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return 0;
    bool scrambled = HasHeader(f);
    std::fclose(f);
    return scrambled ? 1 : 0;
}

// Decodes the file into a new file of the private temporary folder and writes
// that file's path into out (size bytes with the terminating zero). Answers 1
// on success; 0 on any failure, leaving no file behind.
ZORVCRYP_EXPORT int KvoDecrypt(const char* path, char* out, int size)
{
    if (!path || !out || size <= 0)
        return 0;
    out[0] = 0;
    std::string key = ReadScrambleKey();
    if (key.empty())
        return 0;
    std::FILE* in = std::fopen(path, "rb");
    if (!in)
        return 0;
    if (!HasHeader(in)) {
        std::fclose(in);
        return 0;
    }
    ZorvTempFile decoded = ZorvCreateTempFile("scene-", ".decoded");
    if (decoded.fd < 0) {
        std::fclose(in);
        return 0;
    }
    Descrambler descrambler(key);
    std::vector<unsigned char> block(kScrambleBlockSize);
    bool ok = true;
    bool first = true;
    std::size_t n;
    while (ok && (n = std::fread(block.data(), 1, block.size(), in)) > 0) {
        descrambler.Block(block.data(), n);
        if (first && !LooksLikeWorld(block.data(), n))
            ok = false;
        first = false;
        ok = ok && WriteAll(decoded.fd, block.data(), n);
    }
    if (first || std::ferror(in))
        ok = false; // nothing after the header, or a read error
    std::fclose(in);
    if (::close(decoded.fd) != 0)
        ok = false;
    if (ok && decoded.path.size() + 1 > static_cast<std::size_t>(size))
        ok = false;
    if (!ok) {
        std::remove(decoded.path.c_str());
        return 0;
    }
    std::memcpy(out, decoded.path.c_str(), decoded.path.size() + 1);
    return 1;
}
