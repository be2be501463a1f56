// Sound and movie playback during a simulation: WAV sounds through the
// platform's sound buffers (resumed where they stopped), MIDI files (which
// this platform has no synthesizer for), and the movie textures' state.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/sound/sound_device.h"
#include "studio/animation/scene_simulator.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/movie_texture_renderer.h"
#include "studio/scene/rgb_image.h"

namespace {

// Sound and movie nodes follow a simulation here: StartBehavior begins playback for nodes flagged
// to start with it, Fire changes the playing state on an action, and StopBehavior ends it. For
// sounds the state goes to PlayOrStop, which resolves the URL and picks the WAV or MIDI path by
// extension. Stopping a WAV saves its position for the next start. Movies hand the work to the
// renderer attached to the texture's image. Both need the current document of the global scene
// simulator and do nothing without it.
bool HasExtension(const CString& path, const char* ext) {
  if (path.GetLength() < 3) return false;
  // The last three characters are compared without the dot, so ext must be given as three
  // lower-case letters.
  CString tail = path.Right(3);
  tail.MakeLower();
  return tail == ext;
}

CVrmlDoc* CurrentDocument() { return g_pSceneSimulator ? g_pSceneSimulator->m_pDocument : nullptr; }

std::uint32_t Le32(const unsigned char* p) {
  // Building the value byte by byte makes it independent of the machine's byte order. The bytes
  // 0x22 0x56 0x00 0x00 give 0x5622, which is 22050.
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// The PCM format and samples of a RIFF WAVE file; false for anything else.
bool ReadWaveFile(const char* path, sSoundFormat& format, std::vector<unsigned char>& data) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  unsigned char head[12];
  bool ok = std::fread(head, 1, 12, file) == 12 && std::memcmp(head, "RIFF", 4) == 0 &&
            std::memcmp(head + 8, "WAVE", 4) == 0;
  bool haveFormat = false, haveData = false;
  // The loop steps from chunk to chunk until it has samples. A data chunk counts only after a
  // format chunk, since its length is trimmed by the format's block size; other chunks are skipped
  // by their stated size.
  while (ok && !haveData) {
    unsigned char chunk[8];
    if (std::fread(chunk, 1, 8, file) != 8) break;
    const std::uint32_t size = Le32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16 || size > 4096) {
        ok = false;
        break;
      }
      std::vector<unsigned char> f(size);
      if (std::fread(f.data(), 1, size, file) != size) {
        ok = false;
        break;
      }
      format.formatTag = Le16(&f[0]);
      format.channels = Le16(&f[2]);
      format.samplesPerSec = Le32(&f[4]);
      format.avgBytesPerSec = Le32(&f[8]);
      format.blockAlign = Le16(&f[12]);
      format.bitsPerSample = Le16(&f[14]);
      haveFormat = format.formatTag == 1;
      if (!haveFormat) ok = false;
      // RIFF chunks are padded to an even length, and the pad byte is not part of the stated size.
      // Without this step the next chunk header would be read one byte early.
      if (size % 2) std::fseek(file, 1, SEEK_CUR);
    } else if (std::memcmp(chunk, "data", 4) == 0 && haveFormat) {
      if (size == 0 || size > (1u << 30)) {
        ok = false;
        break;
      }
      data.resize(size);
      const std::size_t got = std::fread(data.data(), 1, size, file);
      // A file cut short still gives the samples it has, trimmed to whole blocks: 10 bytes read
      // with a block size of 4 leave 8. The inner test avoids a division by zero.
      data.resize(got - got % (format.blockAlign ? format.blockAlign : 1));
      haveData = !data.empty();
    } else if (std::fseek(file, static_cast<long>(size + (size % 2)), SEEK_CUR) != 0) {
      break;
    }
  }
  std::fclose(file);
  return ok && haveData;
}

}  // namespace

// ---------------------------------------------------------------- the sound layer

std::function<CSoundDevice*()>& SimulationSoundDevice() {
  // The function is returned by reference, so a caller can put another device source in its place.
  // The inner static is set once, so if Create gives null, it is not tried again.
  static std::function<CSoundDevice*()> device = [] {
    // One output device for the program's life, made at the first sound.
    static CSoundDevice* shared = CSoundDevice::Create(22050);
    return shared;
  };
  return device;
}

// ---------------------------------------------------------------- CSound

void CSound::StartBehavior(int, CObList*) {
  m_bPlaying = 0;
  if (m_bStartWithSimulation) {
    m_bPlaying = 1;
    // Restart is 0, so a sound stopped in an earlier run resumes at its saved position.
    PlayOrStop(1, 0);
  }
}

void CSound::StopBehavior(CObList*) {
  if (m_bPlaying) {
    m_bPlaying = 0;
    PlayOrStop(0, 0);
  }
}

int CSound::Fire(int action, int timeMs, CVrmlDoc* document, CTrigger* entry, CNode__* source, int value,
                 const double*) {
  // The log entry is written before the state changes, because GetActionName reads m_bPlaying to
  // choose between "Toggles Off" and "Toggles On".
  LogTargetFiring("Sound", this, action, timeMs, document, entry, source, GetActionName(action, 0));
  const int old = m_bPlaying;
  int restart = 0;
  switch (action) {
    case 0:
      m_bPlaying = 1;
      restart = 1;
      break;
    case 1:
    case 5:
      m_bPlaying = 0;
      break;
    case 2:
    case 4:
      m_bPlaying = 1;
      break;
    case 3:
      m_bPlaying = old ? 0 : 1;
      break;
    case 8:
      m_bPlaying = value ? 1 : 0;
      break;
    default:
      break;
  }
  // A sound that was silent and stays silent is left alone. An action not listed above keeps the
  // state, yet a playing sound still gets a play call.
  if (old || m_bPlaying) PlayOrStop(m_bPlaying, restart);
  return 0;
}

CString CSound::GetActionName(int action, int generic) {
  switch (action) {
    case 0:
    case 2: return "Starts";
    case 1: return "Stops";
    case 3: return generic ? "Toggles" : (m_bPlaying ? "Toggles Off" : "Toggles On");
    default: return CString();
  }
}

void CSound::PlayOrStop(int play, int restart) {
  CVrmlDoc* document = CurrentDocument();
  if (!document || m_strUrl.IsEmpty()) return;
  const CString path = CVrmlDoc::ResolveUrl(document, m_strUrl);
  if (HasExtension(path, "wav")) {
    if (play)
      PlayWav(path, m_bLoop, restart);
    else
      StopWav();
  } else if (HasExtension(path, "mid")) {
    if (play)
      PlayMidi(path, restart);
    else
      StopMidi();
  }
}

void CSound::PlayWav(const char* path, int loop, int restart) {
  CSoundDevice* device = SimulationSoundDevice()();
  if (!device) return;
  auto* buffer = static_cast<CSoundBuffer*>(m_pWavBuffer);
  // A new path drops the old buffer, and the saved position with it, since that position belongs
  // to the previous file.
  if (!buffer || m_strLoadedWav != path) {
    m_nSavedPosition = 0;
    m_strLoadedWav = path;
    ReleaseWav();
    sSoundFormat format;
    std::vector<unsigned char> data;
    if (ReadWaveFile(path, format, data)) {
      buffer = device->CreateStaticBuffer(format, static_cast<std::uint32_t>(data.size()));
      if (buffer) {
        buffer->Fill(data.data(), static_cast<std::uint32_t>(data.size()));
        buffer->Stop();
      }
      m_pWavBuffer = buffer;
    }
  }
  if (!buffer) return;
  const std::int32_t position = restart ? 0 : m_nSavedPosition;
  // The volume rises linearly with the intensity: 0 gives -2000, 0.5 gives -1000 and 1 gives 0.
  buffer->SetVolume(-2000 - static_cast<std::int32_t>(m_dIntensity * -2000.0));
  buffer->SetCurrentPosition(static_cast<std::uint32_t>(position));
  buffer->Play(loop != 0);
}

void CSound::StopWav() {
  auto* buffer = static_cast<CSoundBuffer*>(m_pWavBuffer);
  if (!buffer) return;
  m_nSavedPosition = 0;
  // The position is read before Stop, while it still shows how far the sound has played.
  m_nSavedPosition = static_cast<std::int32_t>(buffer->GetCurrentPosition());
  buffer->Stop();
}

void CSound::ReleaseWav() {
  delete static_cast<CSoundBuffer*>(m_pWavBuffer);
  m_pWavBuffer = nullptr;
}

void CSound::PlayMidi(const char* path, int) {
  // MIDI needs a synthesizer that this platform does not have.
  if (g_pSceneSimulator) {
    CString line;
    line.Format("MIDI file not played (no synthesizer): %s\r\n", path);
    g_pSceneSimulator->LogLine(line, 0);
  }
}

// PlayMidi starts nothing, so there is nothing to stop.
void CSound::StopMidi() {}

// ---------------------------------------------------------------- movie textures

void CImageTexture::StartBehavior(int, CObList*) {
  m_bPlaying = 0;
  if (m_nTextureFlags & kTextureStartWithSimulation) {
    m_bPlaying = 1;
    PlayOrStopMovie(1, 0);
  }
}

int CImageTexture::StepBehavior(int, CVrmlDoc*) {
  // A completed movie rewinds here when it loops.
  if (m_pImage && m_pImage->m_pMovie) m_pImage->m_pMovie->PollEvents();
  // The playing state is reported after the poll, but the poll does not change it: a movie that
  // has reached its end still counts as playing until an action or StopBehavior clears the flag.
  return m_bPlaying;
}

void CImageTexture::StopBehavior(CObList*) {
  if (m_bPlaying) PlayOrStopMovie(0, 0);
  m_bPlaying = 0;
}

int CImageTexture::Fire(int action, int timeMs, CVrmlDoc* document, CTrigger* entry, CNode__* source, int,
                        const double*) {
  LogTargetFiring("Movie", this, action, timeMs, document, entry, source, GetActionName(action, 0));
  const int old = m_bPlaying;
  if (action == 1 || action == 5) m_bPlaying = 0;
  if (action == 2 || action == 4) m_bPlaying = 1;
  // A stopped movie that stays stopped gets no call, while one that is playing is told to play
  // again on whatever action arrives, with restart 0.
  if (old != m_bPlaying || m_bPlaying) PlayOrStopMovie(m_bPlaying, 0);
  return 0;
}

// The movie renderer of the texture's image plays it; the loop bit of the
// texture says whether it rewinds at its end.
void CImageTexture::PlayOrStopMovie(int play, int restart) {
  if (!CurrentDocument() || m_strUrls[0].IsEmpty()) return;
  // An image without a movie renderer has nothing to play, so the call ends quietly although
  // m_bPlaying may be set.
  CMovieTextureRenderer* movie = m_pImage ? m_pImage->m_pMovie : nullptr;
  if (!movie) return;
  movie->Play(play ? TRUE : FALSE, restart ? TRUE : FALSE, (m_nTextureFlags & kTextureLoop) ? TRUE : FALSE);
}
