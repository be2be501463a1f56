// The movie texture renderer over platform/media's stream.
#include "studio/scene/movie_texture_renderer.h"

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "platform/media/media_stream.h"
#include "platform/mfc/cobject.h"
#include "studio/scene/rgb_image.h"

namespace {

// The smallest power of two (from 1 up) not below n.
int PowerOfTwoAtLeast(int n) {
  int p = 1;
  while (p < n && p < (1 << 30)) p <<= 1;
  return p;
}

}  // namespace

CMovieTextureRenderer::RepaintFactory& CMovieTextureRenderer::Repainter() {
  static RepaintFactory factory;
  return factory;
}

CMovieTextureRenderer::CMovieTextureRenderer(const char* path) : m_path(path ? path : "") {
  std::string why;
  CMediaStream::eFailure failure = CMediaStream::eOpened;
  m_pGraph.reset(CMediaStream::Open(m_path, &why, &failure));
  if (!m_pGraph) {
    TRACE("Warning: MovieTexture %s: Could not create source filter to graph!  hr=0x%x", m_path.GetString(),
          static_cast<unsigned>(E_FAIL));
    return;
  }
  // The video pin is the stream's best video stream; its sound is not
  // connected. The decoder delivers 24-bit RGB (or RGBA, whose alpha is
  // left out).
  const CMediaStream::sVideoFormat format = m_pGraph->GetVideoFormat();
  if (!m_pGraph->HasVideo() || format.width < 1 || format.height < 1 ||
      (format.bytesPerPixel != 3 && format.bytesPerPixel != 4)) {
    TRACE("Warning: MovieTexture %s: Could not connect Video pins!  hr=0x%x", m_path.GetString(),
          static_cast<unsigned>(E_FAIL));
    m_pGraph.reset();
    return;
  }
  SetMediaType(format.width, format.height);
  m_nPitch = format.pitch;
  const int bytesPerPixel = format.bytesPerPixel;
  CMediaStream* graph = m_pGraph.get();
  m_pGraph->SetFrameSink([this, graph, bytesPerPixel](const std::uint8_t* pixels) {
    // A paused (or stopped) graph delivers the frame a seek cued: that copy
    // waits for a running one; a running graph's frames are dropped instead.
    const BOOL cue = graph->GetState() != CMediaStream::eRunning;
    CopyFrame(pixels, bytesPerPixel, cue);
  });
  m_bConnected = TRUE;
  m_bGraphBuilt = TRUE;
}

CMovieTextureRenderer::~CMovieTextureRenderer() {
  // The stream's thread ends before the tables and the record go.
  if (m_pGraph) m_pGraph->Stop();
  m_pGraph.reset();
  m_bGraphBuilt = FALSE;
}

void CMovieTextureRenderer::SetMediaType(int width, int height) {
  m_nWidth = width;
  m_nHeight = std::abs(height);
  m_nPitch = (m_nWidth * 3 + 3) & ~3;
  m_nTexWidth = PowerOfTwoAtLeast(m_nWidth);
  m_nTexHeight = PowerOfTwoAtLeast(m_nHeight);
}

void CMovieTextureRenderer::SetImage(RGBImageRec* image) {
  std::lock_guard<std::mutex> guard(m_frameLock);
  m_pImage = image;
}

void CMovieTextureRenderer::BuildTables() {
  m_pColumnOffsets.reset(new int[m_nTexWidth]);
  m_pRowOffsets.reset(new int[m_nTexHeight]);
  const float columnStep = static_cast<float>(m_nWidth) / static_cast<float>(m_nTexWidth);
  for (int i = 0; i < m_nTexWidth; ++i) {
    int column = static_cast<int>(static_cast<float>(i) * columnStep);
    if (column > m_nWidth - 1) column = m_nWidth - 1;
    m_pColumnOffsets[i] = column;
  }
  // The record's rows go bottom-up; the stream's come from the top.
  const float rowStep = static_cast<float>(m_nHeight) / static_cast<float>(m_nTexHeight);
  for (int j = 0; j < m_nTexHeight; ++j) {
    int row = static_cast<int>(static_cast<float>(j) * rowStep);
    if (row > m_nHeight - 1) row = m_nHeight - 1;
    m_pRowOffsets[j] = (m_nHeight - 1 - row) * m_nPitch;
  }
}

HRESULT CMovieTextureRenderer::CopyFrame(const std::uint8_t* pixels, int bytesPerPixel, BOOL wait) {
  if (!pixels || m_nTexWidth < 1 || m_nTexHeight < 1) return S_OK;
  // Only one copy at a time: the cue waits, the running movie drops.
  while (m_bBusy.exchange(true)) {
    if (!wait) return E_FAIL;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::function<void()> notify;
  {
    std::unique_lock<std::mutex> guard(m_frameLock, std::defer_lock);
    if (wait)
      guard.lock();
    else if (!guard.try_lock()) {
      // The user-interface thread is reading the pixels.
      m_bBusy = false;
      return E_FAIL;
    }
    RGBImageRec* image = m_pImage;
    if (!image || !image->m_pData || image->m_nWidth < m_nTexWidth || image->m_nHeight < m_nTexHeight) {
      m_bBusy = false;
      return S_OK;
    }
    if (!m_pColumnOffsets) BuildTables();
    const int step = bytesPerPixel == 4 ? 4 : 3;
    BYTE* target = image->m_pData;
    for (int j = 0; j < m_nTexHeight; ++j) {
      const std::uint8_t* row = pixels + m_pRowOffsets[j];
      BYTE* out = target + static_cast<std::size_t>(j) * image->m_nWidth * 3;
      for (int i = 0; i < m_nTexWidth; ++i) {
        const std::uint8_t* p = row + m_pColumnOffsets[i] * step;
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        out += 3;
      }
    }
    image->m_nDrawState = 1;
    m_nFramesCopied.fetch_add(1);
    m_bFrameReady = true;
    if (wait) notify = m_notify;
  }
  m_bBusy = false;
  if (notify) notify();
  return S_OK;
}

void CMovieTextureRenderer::Play(BOOL run, BOOL restart, BOOL loop) {
  if (!m_bGraphBuilt) return;
  m_dLastSeek = -1.0;
  if (run) {
    m_bLoop = loop;
    m_pGraph->Run();
    m_pGraph->SetPosition(restart ? 0.0 : m_dPausedAt);
  } else {
    m_dPausedAt = m_pGraph->GetPosition();
    m_pGraph->Pause();
  }
}

BOOL CMovieTextureRenderer::IsRunning() const {
  return m_bGraphBuilt && m_pGraph->GetState() == CMediaStream::eRunning ? TRUE : FALSE;
}

void CMovieTextureRenderer::PollEvents() {
  if (!m_pGraph) return;
  // EC_COMPLETE
  if (m_pGraph->TakeCompletion() && m_bGraphBuilt && m_bLoop) m_pGraph->SetPosition(0.0);
}

double CMovieTextureRenderer::GetDuration() const {
  if (!m_pGraph) return 0.0;
  const double duration = m_pGraph->GetDuration();
  return duration > 0.0 ? duration : 0.0;
}

void CMovieTextureRenderer::SeekMovieToFraction(double fraction, CWnd* window) {
  SeekMovieToTime(GetDuration() * fraction, window);
}

void CMovieTextureRenderer::SeekMovieToTime(double t, CWnd* window) {
  if (!m_bGraphBuilt) return;
  const double duration = GetDuration();
  if (t < 0.0) t = 0.0;
  // A movie of unknown length is not held at 0.
  if (duration > 0.0 && t > duration) t = duration;
  if (std::fabs(m_dLastSeek - t) < 0.0005) return;
  m_dLastSeek = t;
  // The frame flag and the window are set before the seek, so the cued
  // frame that answers it finds them.
  {
    std::lock_guard<std::mutex> guard(m_frameLock);
    m_bFrameReady = false;
    if (window != m_pNotifyWnd || !window) {
      m_pNotifyWnd = window;
      m_notify = window && Repainter() ? Repainter()(window) : std::function<void()>();
    }
  }
  m_pGraph->SetPosition(t);
  if (!IsRunning()) m_pGraph->Pause();
}

BOOL CMovieTextureRenderer::WaitForFrame(int milliseconds) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!m_bFrameReady.load()) {
    if (std::chrono::steady_clock::now() >= until) return FALSE;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return TRUE;
}

CMovieTextureRenderer* OpenMoviePlayer(const char* path) { return new CMovieTextureRenderer(path); }
