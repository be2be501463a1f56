// Stands in for the DirectShow filter graph of the engine's media player:
// one local file, already fetched, whose video is decoded over FFmpeg into
// RGB24 or RGBA frames that a decoding thread hands to a frame sink at the
// pace of the stream's time stamps. The graph's controls are here: run,
// pause, stop, seek, state, duration, and the completion event that the end
// of the stream posts (DirectShow's EC_COMPLETE).
//
// Only the "file" protocol is open to FFmpeg, and only demuxers of single
// media files: none that reads playlists, concatenation lists or numbered
// image sequences, which would open further names.
//
// The decoder lives in its own library, libzorvmedia.so, beside the library
// that holds this interface, and is loaded at the first Open: programs that
// play no movie do not map FFmpeg and the many libraries it needs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class CMediaStream {
public:
    enum eState { eStopped = 0, ePaused = 1, eRunning = 2 };
    struct sVideoFormat {
        int width = 0;
        int height = 0;
        // 3 (RGB) or 4 (RGBA, when the stream carries alpha).
        int bytesPerPixel = 0;
        // Bytes of a row: width x bytes per pixel rounded up to 4.
        int pitch = 0;
    };
    // Called on the decoding thread with one frame: rows from the top, each
    // pitch bytes long.
    using FrameSink = std::function<void(const std::uint8_t* pixels)>;
    // The sound track as 16-bit PCM, interleaved.
    struct sAudioFormat {
        int channels = 0; // 1 or 2
        int samplesPerSec = 0;
    };
    // Called on the decoding thread with a piece of the sound track, a
    // little ahead of the time it plays.
    using AudioSink = std::function<void(const std::uint8_t* pcm, std::uint32_t bytes)>;

    // The file's media, or null with the reason in why: it cannot be opened,
    // its container is not one of single media files, or it holds no stream
    // this layer decodes.
    // failure (may be null) tells which: eCannotOpen or eNoStream.
    enum eFailure { eOpened = 0, eCannotOpen = 1, eNoStream = 2 };
    // Without the decoder library every file fails with eCannotOpen.
    static CMediaStream* Open(const char* path, std::string* why, eFailure* failure = nullptr);
    virtual ~CMediaStream() = default;
    CMediaStream(const CMediaStream&) = delete;
    CMediaStream& operator=(const CMediaStream&) = delete;

    virtual bool HasVideo() const = 0;
    // Whether the file has a sound track, and whether it can be decoded.
    virtual bool HasAudio() const = 0;
    virtual bool CanPlayAudio() const = 0;
    virtual sAudioFormat GetAudioFormat() const = 0;
    virtual void SetAudioSink(AudioSink sink) = 0;
    virtual sVideoFormat GetVideoFormat() const = 0;
    // Before the first Run, Pause or SetPosition.
    virtual void SetFrameSink(FrameSink sink) = 0;

    // Seconds; -1 when the file does not tell.
    virtual double GetDuration() const = 0;
    // Seeks; a paused or stopped stream shows the frame at the place.
    virtual bool SetPosition(double seconds) = 0;
    // The media time now playing (running), or of the frame last shown.
    virtual double GetPosition() const = 0;
    virtual void Run() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual eState GetState() const = 0;
    // True once for each time the stream played to its end.
    virtual bool TakeCompletion() = 0;
    // Frames handed to the sink so far.
    virtual std::uint64_t GetFramesDelivered() const = 0;

protected:
    CMediaStream() = default;
};

// The decoder library's entry point: Open's answer, failure as an eFailure.
extern "C" {
using ZorvOpenMediaStreamFunction = CMediaStream* (*)(const char* path, std::string* why, int* failure);
}
