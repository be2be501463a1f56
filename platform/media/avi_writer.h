// Stands in for the Video for Windows AVI file writer (AVIFileOpen,
// AVIFileCreateStream, AVIStreamSetFormat, AVIStreamWrite): one stream of
// uncompressed 24-bit frames in a RIFF AVI file with its index.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class CAviWriter {
 public:
  // Creates the file (an existing one is replaced); IsOpen tells whether it
  // could be made. The rate is in frames per second over a scale of 1.
  CAviWriter(const char* path, int width, int height, int rate, int expectedFrames, const char* streamName);
  ~CAviWriter();
  CAviWriter(const CAviWriter&) = delete;
  CAviWriter& operator=(const CAviWriter&) = delete;

  bool IsOpen() const { return m_file != nullptr; }
  // Writes one key frame of width x height 3-byte pixels (blue, green, red,
  // bottom row first) at the frame index; skipped indices become empty
  // (dropped) frames. False once writing has failed.
  bool WriteFrame(int index, const unsigned char* pixels);
  // Completes the headers and the index; false (and no file) when any part
  // could not be written.
  bool Close();

 private:
  bool WriteChunk(const char* id, const unsigned char* data, std::uint32_t size);
  std::FILE* m_file = nullptr;
  std::string m_path;
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nFrames = 0;
  bool m_bFailed = false;
  long m_moviStart = 0;  // the offset of the 'movi' list's type
  struct IndexEntry {
    std::uint32_t flags, offset, size;
  };
  std::vector<IndexEntry> m_index;
};
