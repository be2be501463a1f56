// The movie texture renderer: decodes a movie file's video into the pixels
// of a texture image record, resampled to power-of-two sizes. The movie
// graph is platform/media's stream (the source, the decoder delivering RGB
// frames and the streaming thread); this class is the renderer at its end.
//
// Threads: frames are copied on the stream's thread; playback control,
// seeks, event polling and the texture upload run on the user-interface
// thread. A copy in progress is marked busy: the frame of a cue (a seek of
// a paused movie) waits for it, a running movie's frame is dropped, and the
// upload takes the pixels under the frame lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/mfc/cstring.h"
#include "platform/mfc/wintypes.h"

class CMediaStream;
class CWnd;
class RGBImageRec;

class CMovieTextureRenderer {
 public:
  // Opens the movie and connects its best video stream; on any failure the
  // renderer exists unconnected (IsConnected is false).
  explicit CMovieTextureRenderer(const char* path);
  ~CMovieTextureRenderer();
  CMovieTextureRenderer(const CMovieTextureRenderer&) = delete;
  CMovieTextureRenderer& operator=(const CMovieTextureRenderer&) = delete;

  BOOL IsConnected() const { return m_bConnected; }
  // Frame size of the movie and the power-of-two texture size.
  int GetWidth() const { return m_nWidth; }
  int GetHeight() const { return m_nHeight; }
  int GetTexWidth() const { return m_nTexWidth; }
  int GetTexHeight() const { return m_nTexHeight; }

  // The record whose pixels receive the frames (not owned; null stops the
  // copying). Its pixels must hold tex width x tex height x 3 bytes.
  void SetImage(RGBImageRec* image);
  RGBImageRec* GetImage() const { return m_pImage; }

  // Run from the start (restart) or from where it was stopped, looping or
  // not; or stop, keeping the position.
  void Play(BOOL run, BOOL restart, BOOL loop);
  BOOL IsRunning() const;
  // Handles one pending event: a looping movie that completed rewinds.
  void PollEvents();
  // Seconds; 0.0 when the movie does not tell.
  double GetDuration() const;
  // Shows the frame at t (limited to the movie); a paused movie cues it and
  // repaints window when it arrives. A second seek within 0.0005 s of the
  // last does nothing.
  void SeekMovieToTime(double t, CWnd* window);
  void SeekMovieToFraction(double fraction, CWnd* window);

  // Set after each copied frame, cleared by a seek.
  BOOL IsFrameReady() const { return m_bFrameReady.load() ? TRUE : FALSE; }
  // Waits up to milliseconds for a copied frame since the last seek.
  BOOL WaitForFrame(int milliseconds) const;
  // Frames copied into the image so far.
  std::uint64_t GetFramesCopied() const { return m_nFramesCopied.load(); }
  // The user-interface thread reads the pixels under this lock.
  std::mutex& FrameLock() { return m_frameLock; }

  // The copy paths: wait for a running copy (the cued frame) or drop the
  // frame when one runs. pixels: rows from the top, pitch bytes each, of
  // bytesPerPixel (3 RGB or 4 RGBA). S_OK, or E_FAIL for a dropped frame.
  HRESULT CopyFrame(const std::uint8_t* pixels, int bytesPerPixel, BOOL wait);

  // Called on the user-interface thread by a seek with a window: answers a
  // thread-safe function that repaints that window (the window layer sets
  // it; without one no window is repainted).
  using RepaintFactory = std::function<std::function<void()>(CWnd*)>;
  static RepaintFactory& Repainter();

 private:
  void SetMediaType(int width, int height);
  void BuildTables();

  std::unique_ptr<CMediaStream> m_pGraph;
  CString m_path;
  BOOL m_bConnected = FALSE;
  BOOL m_bLoop = FALSE;
  BOOL m_bGraphBuilt = FALSE;
  int m_nWidth = 0, m_nHeight = 0;
  int m_nPitch = 0;
  int m_nTexWidth = 0, m_nTexHeight = 0;
  std::unique_ptr<int[]> m_pColumnOffsets, m_pRowOffsets;
  double m_dLastSeek = -2.0;
  double m_dPausedAt = 0.0;
  std::atomic<bool> m_bBusy{false};
  RGBImageRec* m_pImage = nullptr;
  std::atomic<bool> m_bFrameReady{false};
  CWnd* m_pNotifyWnd = nullptr;
  std::function<void()> m_notify;  // repaints m_pNotifyWnd; guarded by m_frameLock
  std::mutex m_frameLock;
  std::atomic<std::uint64_t> m_nFramesCopied{0};
};

// The loader's renderer for a movie file (never null; ask IsConnected). The
// caller owns it.
CMovieTextureRenderer* OpenMoviePlayer(const char* path);
