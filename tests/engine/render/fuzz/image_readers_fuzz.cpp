// Any bytes as a BMP, JPEG, PNG and GIF file through the texture readers: no
// crash, no read outside the buffers, and every picture handed on has a
// size that matches its buffer (touched whole, so ASan sees a short one).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/kvo_error.h"
#include "engine/render/kvo_gif_decoder.h"
#include "engine/render/kvo_texture_data.h"

namespace {

// A plain buffer: the exit handler that removes the file runs after
// destructors of statics made before it was registered.
char g_path[64];

void RemoveTempFile()
{
    if (g_path[0])
        unlink(g_path);
}

std::string TempFile()
{
    if (!g_path[0]) {
        char pattern[] = "/tmp/zorv-fuzz-image-XXXXXX";
        int fd = mkstemp(pattern);
        if (fd >= 0)
            close(fd);
        std::strncpy(g_path, pattern, sizeof g_path - 1);
        std::atexit(RemoveTempFile);
    }
    return g_path;
}

void Check(unsigned char* pixels, int w, int h, int c)
{
    if (!pixels)
        return;
    if (w <= 0 || h <= 0 || c < 1 || c > 4)
        std::abort();
    unsigned sum = 0;
    const std::size_t n = static_cast<std::size_t>(w) * h * c;
    for (std::size_t i = 0; i < n; ++i)
        sum += pixels[i];
    if (sum == 0xFFFFFFFFu)
        std::fputc(0, stderr);
    KvoFree(pixels);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = TempFile();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    int w = 0, h = 0, c = 0;
    Check(ReadBmpImage(path.c_str(), &w, &h), w, h, 3);
    w = h = 0;
    Check(ReadJpegImage(path.c_str(), &w, &h), w, h, 3);
    w = h = c = 0;
    Check(ReadPngImage(path.c_str(), &w, &h, &c), w, h, c);
    w = h = c = 0;
    Check(ReadGifImage(path.c_str(), &w, &h, &c), w, h, c);
    sKvoGifImage gif;
    if (KvoDecodeGifBytes(data, size, &gif))
        KvoFree(gif.block);
    return 0;
}
