/*
 * Builds an AVI file in one pass and then goes back to fill in what was unknown at the start. The
 * constructor writes the whole header block with provisional sizes and frame counts, WriteFrame
 * appends frame chunks and notes each in m_index, and Close appends that index and patches the
 * header. Frames must come in rising index order, and only a successful Close leaves a file
 * behind. A write error is remembered in m_bFailed, which stops later frames and makes Close
 * delete the file.
 */
#include "platform/media/avi_writer.h"

#include <cstring>

namespace {

// RIFF numbers are little-endian, so the bytes are shifted out lowest first whatever the host's
// order: 0x01020304 becomes 04 03 02 01.
void Put32(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void Put16(std::vector<unsigned char>& out, std::uint16_t v) {
  out.push_back(static_cast<unsigned char>(v));
  out.push_back(static_cast<unsigned char>(v >> 8));
}
void PutId(std::vector<unsigned char>& out, const char* id) { out.insert(out.end(), id, id + 4); }

// The first two flags share a value but go to different fields: kKeyFrame into an index entry,
// kHasIndex into the main header.
constexpr std::uint32_t kKeyFrame = 0x10;       // AVIIF_KEYFRAME
constexpr std::uint32_t kHasIndex = 0x10;       // AVIF_HASINDEX
constexpr std::uint32_t kIsInterleaved = 0x100;  // AVIF_ISINTERLEAVED

// Offsets in the header block written by the constructor.
constexpr long kRiffSize = 4, kAvihFrames = 48, kStrhLength = 140;

}  // namespace

CAviWriter::CAviWriter(const char* path, int width, int height, int rate, int expectedFrames, const char* streamName)
    : m_path(path ? path : ""), m_nWidth(width), m_nHeight(height) {
  if (!path || width <= 0 || height <= 0 || width > 16384 || height > 16384) return;
  if (rate < 1) rate = 1;
  // The old file goes before the new one is opened, so it is gone even if the open fails.
  std::remove(path);
  m_file = std::fopen(path, "wb");
  if (!m_file) return;
  const std::uint32_t frameBytes = static_cast<std::uint32_t>(width) * height * 3;
  std::string name = streamName ? streamName : "";
  std::vector<unsigned char> strn(name.begin(), name.end());
  strn.push_back(0);
  // Chunks start at even offsets. The name "ab" takes 3 bytes with its terminator and is padded to
  // 4; the chunk's own size stays 3, while the enclosing list sizes count all 4.
  if (strn.size() % 2) strn.push_back(0);

  std::vector<unsigned char> h;
  PutId(h, "RIFF");
  Put32(h, 0);  // patched at the end
  PutId(h, "AVI ");
  PutId(h, "LIST");
  const std::uint32_t strlSize = 4 + (8 + 56) + (8 + 40) + (8 + static_cast<std::uint32_t>(strn.size()));
  Put32(h, 4 + (8 + 56) + (8 + strlSize));
  PutId(h, "hdrl");
  PutId(h, "avih");
  Put32(h, 56);
  Put32(h, 1000000u / static_cast<std::uint32_t>(rate));  // microseconds per frame
  Put32(h, frameBytes * static_cast<std::uint32_t>(rate));
  Put32(h, 0);
  Put32(h, kHasIndex | kIsInterleaved);
  Put32(h, static_cast<std::uint32_t>(expectedFrames));  // offset 48: patched
  Put32(h, 0);
  Put32(h, 1);
  Put32(h, frameBytes);
  Put32(h, static_cast<std::uint32_t>(width));
  Put32(h, static_cast<std::uint32_t>(height));
  for (int i = 0; i < 4; ++i) Put32(h, 0);
  PutId(h, "LIST");
  Put32(h, strlSize);
  PutId(h, "strl");
  PutId(h, "strh");
  Put32(h, 56);
  PutId(h, "vids");
  PutId(h, "DIB ");
  Put32(h, 0);  // flags
  Put16(h, 0);  // priority
  Put16(h, 0);  // language
  Put32(h, 0);  // initial frames
  Put32(h, 1);  // scale
  Put32(h, static_cast<std::uint32_t>(rate));
  Put32(h, 0);  // start
  Put32(h, static_cast<std::uint32_t>(expectedFrames));  // offset 140: patched
  Put32(h, frameBytes);
  Put32(h, 0xFFFFFFFFu);  // quality: default
  Put32(h, 0);            // sample size: varies
  Put16(h, 0);
  Put16(h, 0);
  Put16(h, static_cast<std::uint16_t>(width));
  Put16(h, static_cast<std::uint16_t>(height));
  PutId(h, "strf");
  Put32(h, 40);
  Put32(h, 40);
  Put32(h, static_cast<std::uint32_t>(width));
  Put32(h, static_cast<std::uint32_t>(height));  // positive: bottom row first
  Put16(h, 1);
  Put16(h, 24);
  Put32(h, 0);  // BI_RGB
  Put32(h, frameBytes);
  Put32(h, 3780);
  Put32(h, 3780);
  Put32(h, 0);
  Put32(h, 0);
  PutId(h, "strn");
  Put32(h, static_cast<std::uint32_t>(name.size() + 1));
  h.insert(h.end(), strn.begin(), strn.end());
  PutId(h, "LIST");
  Put32(h, 0);  // patched at the end
  // Taken before the 'movi' type is added, so the list's size field lies 4 bytes earlier and the
  // first frame's index offset is 4.
  m_moviStart = static_cast<long>(h.size());
  PutId(h, "movi");
  if (std::fwrite(h.data(), 1, h.size(), m_file) != h.size()) m_bFailed = true;
}

// A file still open here was never closed properly, so the partial file is deleted.
CAviWriter::~CAviWriter() {
  if (m_file) {
    std::fclose(m_file);
    m_file = nullptr;
    std::remove(m_path.c_str());
  }
}

bool CAviWriter::WriteChunk(const char* id, const unsigned char* data, std::uint32_t size) {
  unsigned char head[8];
  std::memcpy(head, id, 4);
  for (int i = 0; i < 4; ++i) head[4 + i] = static_cast<unsigned char>(size >> (8 * i));
  if (std::fwrite(head, 1, 8, m_file) != 8) return false;
  if (size && std::fwrite(data, 1, size, m_file) != size) return false;
  if (size % 2) {
    const unsigned char pad = 0;
    if (std::fwrite(&pad, 1, 1, m_file) != 1) return false;
  }
  return true;
}

// An index already written is refused without marking the file as failed. With 3 frames written,
// index 5 adds empty chunks for 3 and 4 and then the picture, leaving m_nFrames at 6.
bool CAviWriter::WriteFrame(int index, const unsigned char* pixels) {
  if (!m_file || m_bFailed || !pixels || index < m_nFrames) return false;
  const std::uint32_t frameBytes = static_cast<std::uint32_t>(m_nWidth) * m_nHeight * 3;
  while (m_nFrames <= index) {
    const bool real = m_nFrames == index;
    const long at = std::ftell(m_file);
    if (!WriteChunk("00db", real ? pixels : nullptr, real ? frameBytes : 0)) {
      m_bFailed = true;
      return false;
    }
    m_index.push_back({real ? kKeyFrame : 0u, static_cast<std::uint32_t>(at - m_moviStart),
                       real ? frameBytes : 0u});
    ++m_nFrames;
  }
  return true;
}

bool CAviWriter::Close() {
  if (!m_file) return false;
  bool ok = !m_bFailed;
  // Measured before the index is appended, because 'idx1' follows the 'movi' list and must not
  // count in its size.
  const long moviEnd = std::ftell(m_file);
  if (ok) {
    std::vector<unsigned char> idx;
    for (const IndexEntry& e : m_index) {
      PutId(idx, "00db");
      Put32(idx, e.flags);
      Put32(idx, e.offset);
      Put32(idx, e.size);
    }
    ok = WriteChunk("idx1", idx.data(), static_cast<std::uint32_t>(idx.size()));
  }
  const long end = std::ftell(m_file);
  auto patch = [this, &ok](long at, std::uint32_t value) {
    unsigned char b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(value >> (8 * i));
    if (std::fseek(m_file, at, SEEK_SET) != 0 || std::fwrite(b, 1, 4, m_file) != 4) ok = false;
  };
  if (ok) {
    patch(kRiffSize, static_cast<std::uint32_t>(end - 8));
    patch(kAvihFrames, static_cast<std::uint32_t>(m_nFrames));
    patch(kStrhLength, static_cast<std::uint32_t>(m_nFrames));
    patch(m_moviStart - 4, static_cast<std::uint32_t>(moviEnd - m_moviStart));
  }
  // Closing flushes buffered data, so a full disk may show only here; the result therefore counts
  // towards success.
  if (std::fclose(m_file) != 0) ok = false;
  m_file = nullptr;
  if (!ok) std::remove(m_path.c_str());
  return ok;
}
