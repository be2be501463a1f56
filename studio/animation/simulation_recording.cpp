// Recording a running simulation into an AVI file or an animated GIF, its
// preview on the real clock, and snapshots of the simulation's view.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/media/avi_writer.h"
#include "platform/mfc/cmdtarget.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/cwnd.h"
#include "platform/ui/screen_metrics.h"
#include "studio/animation/scene_simulator.h"
#include "studio/animation/simulation_dialogs.h"
#include "studio/document/vrml_doc.h"
#include "studio/view/image_writers.h"
#include "studio/view/vrml_view.h"
#include "studio/view/image_file_dlg.h"

namespace {

// The recording parameters kept for the next recording of the session.
struct RecordingParameters {
  int framesPerSecond = 4;
  double length = 10.0;
  int width = 200;
  int height = 200;
  int transparent = 0;
};
// Returns a reference to one static object, so OpenRecording can fill its dialog from it and later
// store the limited values back for the next recording.
RecordingParameters& KeptRecording() {
  static RecordingParameters kept;
  return kept;
}
int& KeptSnapshotTransparency() {
  static int kept = 0;
  return kept;
}

// Compares only the last three characters and does not look for a dot. The path is lowered but ext
// is not, so ext must be given as three lower-case letters.
bool EndsWithNoCase(const CString& path, const char* ext) {
  const int n = path.GetLength();
  if (n < 3) return false;
  CString tail = path.Right(3);
  tail.MakeLower();
  return tail == ext;
}

// Gives 44 for 41 and leaves 40 at 40. With a width that is a multiple of 4, a row of 3-byte
// pixels fills whole 4-byte units, the row alignment of a Windows bitmap.
int RoundUpTo4(int value) { return (value + 3) / 4 * 4; }

// The busy cursor while a frame is read or a file written.
struct BusyCursor {
  explicit BusyCursor(CCmdTarget* target) : m_target(target) {
    if (m_target) m_target->BeginWaitCursor();
  }
  ~BusyCursor() {
    if (m_target) m_target->EndWaitCursor();
  }
  // A copy would end the wait cursor twice for a single begin, so copying is ruled out.
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
  CCmdTarget* m_target;
};

}  // namespace

bool CSceneSimulator::CopyViewFrame(CVrmlView* view, int width, int height, unsigned char* buffer) {
  if (!view || width <= 0 || height <= 0 || !buffer) return false;
  const int vw = view->m_nClientWidth, vh = view->m_nClientHeight;
  if (vw <= 0 || vh <= 0) return false;
  // The view's kept copy of its last frame is top-down RGBA.
  std::vector<unsigned char> rgba(static_cast<std::size_t>(vw) * vh * 4);
  if (!view->ReadFrame(rgba.data(), rgba.size())) return false;
  // Into bottom-up blue, green, red rows of the asked size (a view of
  // another size is cropped or padded with black at its top right).
  std::memset(buffer, 0, static_cast<std::size_t>(width) * height * 3);
  const int rows = std::min(height, vh), columns = std::min(width, vw);
  for (int y = 0; y < rows; ++y) {
    // Turns the row order round: in a view 300 pixels high, output row 0 comes from source row
    // 299. Cropping therefore keeps the lower left part of the view.
    const unsigned char* src = rgba.data() + static_cast<std::size_t>(vh - 1 - y) * vw * 4;
    unsigned char* dst = buffer + static_cast<std::size_t>(y) * width * 3;
    for (int x = 0; x < columns; ++x, src += 4, dst += 3) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
    }
  }
  return true;
}

// Returns a reference to the static reader, so a caller can put another function in its place.
// ReadFramePixels goes through it, so a replacement affects recordings and snapshots of every
// simulator.
std::function<bool(CSceneSimulator*, int, int, unsigned char*)>& CSceneSimulator::FrameReader() {
  static std::function<bool(CSceneSimulator*, int, int, unsigned char*)> reader =
      [](CSceneSimulator* sim, int width, int height, unsigned char* buffer) {
        CVrmlView* view = sim->LiveView();
        if (!view) return false;
        // Drawn again and read from the back buffer (the off-screen context
        // has no front buffer).
        view->AcquireDC();
        view->DrawScene(nullptr, 0);
        // The result is held in a variable so that the context is released after a failed read as
        // well.
        const bool read = CopyViewFrame(view, width, height, buffer);
        view->ReleaseGLDC();
        return read;
      };
  return reader;
}

bool CSceneSimulator::ReadFramePixels(int width, int height, unsigned char* buffer) {
  return buffer && FrameReader()(this, width, height, buffer);
}

bool CSceneSimulator::OpenRecording(const char* path) {
  m_strPath = path ? path : "";
  // 1 records an AVI and 2 a GIF, while 0 means no recording. The value 3, set further down, is a
  // preview.
  m_nRecording = EndsWithNoCase(m_strPath, "gif") ? 2 : (EndsWithNoCase(m_strPath, "avi") ? 1 : 0);
  if (m_nRecording == 0) return false;
  RecordingParameters& kept = KeptRecording();
  CCreateAviDlg dialog;
  dialog.m_nKind = m_nRecording;
  dialog.m_nFramesPerSecond = kept.framesPerSecond;
  dialog.m_dLength = kept.length;
  dialog.m_nWidth = kept.width;
  dialog.m_nHeight = kept.height;
  dialog.m_bTransparent = kept.transparent;
  dialog.m_dTimeFactor = m_pDocument ? m_pDocument->m_dAnimationTimeFactor : 1.0;
  if (dialog.DoModal() != IDOK) {
    // Back to 0, so that CaptureFrame does nothing after a cancelled dialog. The kept parameters
    // and the document's time factor stay as they were.
    m_nRecording = 0;
    return false;
  }
  int fps = dialog.m_nFramesPerSecond;
  double length = dialog.m_dLength, factor = dialog.m_dTimeFactor;
  int width = dialog.m_nWidth, height = dialog.m_nHeight;
  if (fps >= 60) fps = 60;
  if (fps < 2) fps = 1;
  if (length >= 120) length = 120;
  // Written as a negated comparison so that a length that is not a number also ends up at the
  // lower limit. The factor is treated the same way below.
  if (!(length > 0.1)) length = 0.1;
  if (factor >= 100) factor = 100;
  if (!(factor > 0.001)) factor = 0.001;
  int left, top, screenWidth, screenHeight;
  GetScreenWorkArea(&left, &top, &screenWidth, &screenHeight);
  width = std::min(width, std::max(screenWidth, 40));
  height = std::min(height, std::max(screenHeight, 40));
  if (width < 41) width = 40;
  if (height < 41) height = 40;
  // Rounding follows the limits, so the sizes kept and handed to the writers are multiples of 4.
  width = RoundUpTo4(width);
  height = RoundUpTo4(height);
  kept = {fps, length, width, height, dialog.m_bTransparent};
  m_dRecordingLength = length;
  if (m_pDocument) m_pDocument->m_dAnimationTimeFactor = factor;
  // A preview replaces the file kind, so neither writer below is opened and m_bRecordingOpen stays
  // 0, yet the method still returns true.
  if (dialog.m_bShowPreview) m_nRecording = 3;

  m_nFrameWidth = width;
  m_nFrameHeight = height;
  // 4 frames a second over 10 seconds give 40 frames; the added 0.5 rounds to the nearest whole
  // number.
  m_nFrameCount = static_cast<int>(fps * length + 0.5);
  // A rate below 1 (few frames a second slowed down) would give an AVI rate
  // of 0 and a GIF delay of 1 / 0: it is raised to 1.
  m_nPlaybackRate = std::max(1, static_cast<int>(fps * factor));
  m_dStepSize = 1.0 / fps;
  m_bRecordingOpen = 0;
  if (m_nRecording == 1) {
    auto* writer = new CAviWriter(m_strPath.GetString(), width, height, m_nPlaybackRate, m_nFrameCount,
                                  "Zorv Studio generated avi file");
    if (!writer->IsOpen()) {
      delete writer;
      m_nRecording = 0;
      return false;
    }
    // The member takes the writer over only once its file is open; CloseRecording closes and
    // deletes it.
    m_pAviWriter = writer;
  } else if (m_nRecording == 2) {
    m_pGifWriter = OpenAnimatedGif(width, height, 1.0 / m_nPlaybackRate, m_strPath.GetString(),
                                   dialog.m_bTransparent ? TRUE : FALSE);
    if (!m_pGifWriter) {
      m_nRecording = 0;
      return false;
    }
  }
  m_bRecordingOpen = m_nRecording == 1 || m_nRecording == 2;
  return true;
}

void CSceneSimulator::CaptureFrame() {
  if (m_nRecording != 1 && m_nRecording != 2) return;
  // Frame numbers start at 0, so the step count must already be 1 when the first frame is
  // captured.
  const int index = m_nStepCount - 1;
  const std::size_t bytes = static_cast<std::size_t>(m_nFrameWidth) * m_nFrameHeight * 3;
  if (m_FrameBuffer.size() != bytes) m_FrameBuffer.assign(bytes, 0);
  // A frame that cannot be read is skipped; the index still advances.
  if (ReadFramePixels(m_nFrameWidth, m_nFrameHeight, m_FrameBuffer.data())) {
    // A GIF frame is appended without a number, while an AVI frame carries its index. A skipped
    // frame thus shortens the GIF but leaves the numbers of later AVI frames unchanged.
    if (m_nRecording == 2 && m_pGifWriter)
      AddAnimatedGifFrame(static_cast<GifEncoder*>(m_pGifWriter), m_FrameBuffer.data());
    else if (m_nRecording == 1 && m_pAviWriter)
      static_cast<CAviWriter*>(m_pAviWriter)->WriteFrame(index, m_FrameBuffer.data());
    ++m_nFramesWritten;
  }
  // With 40 frames the recording ends at index 39, whether or not that frame could be read.
  if (index >= m_nFrameCount - 1) End(false, false, false);
}

// Each pointer is cleared once its writer is closed, so a second call finds nothing left to close.
void CSceneSimulator::CloseRecording() {
  if (m_pGifWriter) {
    CloseAnimatedGif(static_cast<GifEncoder*>(m_pGifWriter));
    m_pGifWriter = nullptr;
  }
  if (m_pAviWriter) {
    auto* writer = static_cast<CAviWriter*>(m_pAviWriter);
    writer->Close();
    delete writer;
    m_pAviWriter = nullptr;
  }
  m_bRecordingOpen = 0;
}

void CSceneSimulator::FinishPreview() {
  End(false, true, false);
  m_nRecording = 0;
  if (m_pDocument) m_pDocument->UpdateStatusBar(GetStatusText(false));
  // OpenRecording assigns m_strPath from the pointer it receives, so it is given a separate copy
  // and not the member's own text.
  const CString path = m_strPath;
  // Shows the dialog again for the same file. The user can now record, ask for another preview or
  // cancel, and cancelling destroys the simulator.
  if (OpenRecording(path.GetString())) {
    g_pSceneSimulator = this;
    Start(false, m_bKeepViews != 0);
  } else {
    Destroy();
  }
}

void CSceneSimulator::TakeSnapshot() {
  CVrmlView* view = LiveView();
  int width = 0, height = 0;
  if (view) {
    // Rounds down, unlike a recording: a view 403 pixels wide gives 400, so the picture needs no
    // black padding. A view under 4 pixels in either direction gives 0 and no snapshot.
    width = view->m_nClientWidth / 4 * 4;
    height = view->m_nClientHeight / 4 * 4;
  }
  if (width <= 0 || height <= 0) return;
  std::vector<unsigned char> buffer(static_cast<std::size_t>(width) * height * 3);
  {
    // The pixels are read before the file dialog opens, so the picture shows the scene as it was
    // at the command. The inner block restores the cursor before the dialog appears.
    BusyCursor wait(m_pDocument);
    if (!ReadFramePixels(width, height, buffer.data())) return;
  }
  CString name = "ZorvStudio20";
  if (m_pDocument && !m_pDocument->GetPathName().IsEmpty()) m_pDocument->GetTitleBase(name);
  CSaveImageFileDlg dialog(FALSE, "jpg", name, OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_OVERWRITEPROMPT,
                           "JPEG Image Files (*.jpg)|*.jpg|PNG Image Files (*.png)|*.png|GIF Image Files (*.gif)|*.gif|"
                           "24 bit Bitmap Files (*.bmp)|*.bmp||",
                           nullptr);
  if (dialog.DoModal() != IDOK) return;
  WriteSnapshotFile(dialog.GetPathName(), buffer.data(), width, height);
}

// The ending of the path picks the format. The buffer holds bottom-up blue, green, red rows. False
// is returned for an unknown ending, a cancelled options dialog or a failed write.
bool CSceneSimulator::WriteSnapshotFile(const CString& path, const unsigned char* buffer, int width, int height) {
  const std::size_t size = static_cast<std::size_t>(width) * height * 3;
  if (EndsWithNoCase(path, "bmp")) {
    BusyCursor wait(m_pDocument);
    return WriteBmpSnapshot(path.GetString(), buffer, width, height, size);
  }
  if (EndsWithNoCase(path, "png")) {
    CSnapshotOptionsDlg options;
    options.m_bTransparent = KeptSnapshotTransparency();
    if (options.DoModal() != IDOK) return false;
    // The choice is kept only after OK and is shared by PNG and GIF snapshots.
    KeptSnapshotTransparency() = options.m_bTransparent;
    BusyCursor wait(m_pDocument);
    const int channels = options.m_bTransparent ? 4 : 3;
    std::vector<unsigned char> top(static_cast<std::size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y) {
      // The PNG rows are built top-down in red, green, blue order, so both the rows and the colour
      // bytes are swapped.
      const unsigned char* src = buffer + static_cast<std::size_t>(height - 1 - y) * width * 3;
      unsigned char* dst = top.data() + static_cast<std::size_t>(y) * width * channels;
      for (int x = 0; x < width; ++x, src += 3, dst += channels) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
        // Only pure black becomes transparent; a pixel of 0, 0, 1 stays opaque. This applies to
        // black parts of objects as well as to the background.
        if (channels == 4) dst[3] = src[0] == 0 && src[1] == 0 && src[2] == 0 ? 0 : 255;
      }
    }
    return WritePngFile(path.GetString(), top.data(), width, height, top.size());
  }
  if (EndsWithNoCase(path, "jpg")) {
    BusyCursor wait(m_pDocument);
    return WriteJpegFile(path.GetString(), buffer, width, height);
  }
  if (EndsWithNoCase(path, "gif")) {
    CSnapshotOptionsDlg options;
    options.m_bTransparent = KeptSnapshotTransparency();
    if (options.DoModal() != IDOK) return false;
    KeptSnapshotTransparency() = options.m_bTransparent;
    BusyCursor wait(m_pDocument);
    return WriteGifFile(path.GetString(), buffer, width, height, options.m_bTransparent ? TRUE : FALSE);
  }
  return false;
}

bool WriteBmpSnapshot(const char* path, const unsigned char* buffer, int width, int height, std::size_t size) {
  // A buffer that is too short is refused before writing: 400 by 300 pixels need 360000 bytes.
  if (!buffer || size < static_cast<std::size_t>(width) * height * 3) return false;
  return WriteBmp24(path, buffer, width, height);
}
