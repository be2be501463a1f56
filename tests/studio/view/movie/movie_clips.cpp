/*
 * Both writers return false when the file cannot be opened. A clip goes frame by frame through
 * CAviWriter, from one buffer refilled each time; the sound file is a WAV header and its samples
 * written by hand.
 */
#include "movie_clips.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/media/avi_writer.h"

bool WriteTestClip(const std::string& path, int width, int height, int framesPerSecond, int frames) {
  CAviWriter writer(path.c_str(), width, height, framesPerSecond, frames, "clip");
  if (!writer.IsOpen()) return false;
  const int pitch = width * 3;  // the writer's rows have no padding
  std::vector<unsigned char> pixels(static_cast<std::size_t>(pitch) * height, 0);
  for (int k = 0; k < frames; ++k) {
    for (int row = 0; row < height; ++row) {
      // The writer takes the bottom row first, blue first.
      unsigned char* out = pixels.data() + static_cast<std::size_t>(height - 1 - row) * pitch;
      for (int x = 0; x < width; ++x) {
        out[x * 3 + 0] = static_cast<unsigned char>(row % 256);
        out[x * 3 + 1] = static_cast<unsigned char>((10 * k) % 256);
        out[x * 3 + 2] = static_cast<unsigned char>(x % 256);
      }
    }
    if (!writer.WriteFrame(k, pixels.data())) return false;
  }
  // The result of Close decides the last step, so a clip that cannot be finished counts as not
  // written.
  return writer.Close();
}

bool WriteSoundOnlyFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const std::uint32_t rate = 8000, samples = 4000;
  const std::uint32_t dataBytes = samples * 2;
  auto u32 = [f](std::uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, f);
  };
  auto u16 = [f](std::uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, f);
  };
  std::fwrite("RIFF", 1, 4, f);
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data header make 36, plus 8000 bytes of samples.
  u32(36 + dataBytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  // PCM, then one channel; the byte rate below is 8000 x 2 = 16000.
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(dataBytes);
  // Half a second of a sawtooth from 0 to 19500, repeating every 40 samples.
  for (std::uint32_t i = 0; i < samples; ++i) u16(static_cast<std::uint16_t>((i % 40) * 500));
  return std::fclose(f) == 0;
}
