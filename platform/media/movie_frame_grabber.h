// Stands in for the studio's DirectShow movie graph with its texture renderer
// filter: a movie-frame grabber that opens a movie file, tells its frame size
// (a power-of-two texture size) and the movie's own size, and copies the frame
// at a given time into a caller's RGB buffer.
//
// The decoder over FFmpeg is not built yet: every movie reports that it could
// not be opened and no frame is ever delivered.
#pragma once

#include <cstdint>

class CMovieTextureRenderer {
 public:
  CMovieTextureRenderer() = default;
  CMovieTextureRenderer(const CMovieTextureRenderer&) = delete;
  CMovieTextureRenderer& operator=(const CMovieTextureRenderer&) = delete;
  virtual ~CMovieTextureRenderer() = default;

  // Whether the movie could be opened.
  virtual bool IsOpen() const { return false; }
  // The texture size of the delivered frames.
  virtual int GetFrameWidth() const { return 0; }
  virtual int GetFrameHeight() const { return 0; }
  // The movie's own picture size.
  virtual int GetSourceWidth() const { return 0; }
  virtual int GetSourceHeight() const { return 0; }
  // The buffer that frames are copied into: width x height pixels of three
  // bytes (red, green, blue), bottom row first. The buffer stays the
  // caller's; null stops the copying.
  virtual void SetTargetBuffer(std::uint8_t* pixels, int width, int height) {
    m_pTarget = pixels;
    m_nTargetWidth = width;
    m_nTargetHeight = height;
  }
  // Copies the frame at time t (seconds) into the target buffer; false when
  // no frame was delivered.
  virtual bool SeekMovieToTime(double /*t*/) { return false; }

 protected:
  std::uint8_t* m_pTarget = nullptr;
  int m_nTargetWidth = 0;
  int m_nTargetHeight = 0;
};

// A new grabber for the movie file (never null; ask IsOpen). The caller owns it.
CMovieTextureRenderer* OpenMoviePlayer(const char* path);
