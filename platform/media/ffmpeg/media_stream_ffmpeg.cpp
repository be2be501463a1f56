// The media decoder library, libzorvmedia.so: the media interface over FFmpeg.
#include "platform/media/media_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Demuxers of single media files. Playlists (hls, dash), concatenation
// lists and image sequences (image2) open further names and are left out.
const char kContainers[] =
    "avi,mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,mpeg,mpegts,mpegvideo,m4v,ogg,flv,asf,wav,mp3,aac,flac,"
    "h264,hevc,mjpeg,gif,nut,yuv4mpegpipe,dv,rm,swf,ivf";

using Clock = std::chrono::steady_clock;

using eState = CMediaStream::eState;
using sVideoFormat = CMediaStream::sVideoFormat;
using sAudioFormat = CMediaStream::sAudioFormat;
using FrameSink = CMediaStream::FrameSink;
using AudioSink = CMediaStream::AudioSink;
using eFailure = CMediaStream::eFailure;
constexpr eState eStopped = CMediaStream::eStopped;
constexpr eState ePaused = CMediaStream::ePaused;
constexpr eState eRunning = CMediaStream::eRunning;

// The decoding state and the thread that works on it. OpenStream fills the codecs, indices and
// formats before the thread starts, and they stay fixed afterwards. From then on the thread alone
// decodes, while callers steer it through the fields guarded by lock and signal changes through
// wake.
struct Impl {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int videoIndex = -1;
    // Set when the file has any sound track, even one that cannot be decoded; audioIndex tells
    // whether it can be played.
    bool audio = false;
    // The sound track, decoded to 16-bit PCM of 1 or 2 channels.
    AVCodecContext* audioCodec = nullptr;
    SwrContext* resampler = nullptr;
    AVFrame* audioFrame = nullptr;
    int audioIndex = -1;
    sAudioFormat audioFormat;
    std::vector<std::uint8_t> pcm;
    AudioSink audioSink;
    // Set once the decoders have been told that no more packets come. They may still hold frames,
    // so the end is reported only when they too are empty.
    bool drained = false;
    sVideoFormat video;
    std::vector<std::uint8_t> rgb;
    FrameSink sink;

    mutable std::mutex lock;
    std::condition_variable wake;
    std::thread thread;
    bool quit = false;
    eState state = eStopped;
    // A single slot, not a queue: a second seek requested before the first is served replaces its
    // target.
    bool seekPending = false;
    double seekTarget = 0.0;
    bool ended = false;
    // Set only when playing runs into the end, and held until TakeCompletion collects it.
    bool completion = false;
    // The media time that plays at wall time baseWall while running.
    double baseMedia = 0.0;
    Clock::time_point baseWall;
    // The time of the latest picture, or of the latest sound in a file without a picture; a seek
    // sets it too. Playing resumes from here after a pause.
    double lastPts = 0.0;
    std::atomic<std::uint64_t> delivered{0};

    // The thread is stopped and joined before anything it uses is freed. It must not run on the
    // decoding thread, so a sink may not delete the stream, as a thread cannot join itself. The
    // FFmpeg free calls accept null, so OpenStream can also delete a half-built object whose
    // thread never started.
    ~Impl()
    {
        {
            // Setting quit under the lock keeps the thread from missing the wake-up between
            // testing its condition and going to sleep.
            std::lock_guard<std::mutex> guard(lock);
            quit = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
        sws_freeContext(scaler);
        swr_free(&resampler);
        av_frame_free(&audioFrame);
        avcodec_free_context(&audioCodec);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    // The frame's time in seconds from the stream's start; fallback when it
    // has none.
    double PtsOf(const AVFrame* f, int index, double fallback) const
    {
        // FFmpeg's best-effort time stamp is preferred because it fills gaps and mends stamps that
        // run backwards; the plain one is the second choice.
        const std::int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        if (ts == AV_NOPTS_VALUE)
            return fallback;
        const AVStream* s = format->streams[index];
        // With a time base of 1/90000, a stamp of 270000 and a start of 90000 give 3.0 - 1.0 = 2.0
        // seconds.
        double t = ts * av_q2d(s->time_base);
        if (s->start_time != AV_NOPTS_VALUE)
            t -= s->start_time * av_q2d(s->time_base);
        return t;
    }

    enum { kEnd = 0, kVideo = 1, kAudio = 2 };
    // The next decoded picture (in frame) or piece of sound (in audioFrame).
    int Decode()
    {
        // Both decoders are emptied before another packet is read, so neither has to turn a packet
        // away because its output is still waiting. One packet may give no frame or several, hence
        // the loop.
        for (;;) {
            if (codec && avcodec_receive_frame(codec, frame) == 0)
                return kVideo;
            if (audioCodec && avcodec_receive_frame(audioCodec, audioFrame) == 0)
                return kAudio;
            if (drained)
                return kEnd;
            // A read error is treated like the end of the file. The null packets put the decoders
            // into draining mode, and the following turns of the loop collect the frames they held
            // back.
            if (av_read_frame(format, packet) < 0) {
                if (codec)
                    avcodec_send_packet(codec, nullptr);
                if (audioCodec)
                    avcodec_send_packet(audioCodec, nullptr);
                drained = true;
                continue;
            }
            if (packet->stream_index == videoIndex && codec)
                avcodec_send_packet(codec, packet);
            else if (packet->stream_index == audioIndex && audioCodec)
                avcodec_send_packet(audioCodec, packet);
            // The decoder keeps its own reference to the data, so the packet is released here
            // whether it was sent or belongs to a stream that is not played.
            av_packet_unref(packet);
        }
    }

    void DeliverSound()
    {
        // This is an upper bound that includes samples held in the resampler; the count actually
        // converted comes from swr_convert. For 1024 stereo samples the sink gets 1024 * 2 * 2 =
        // 4096 bytes.
        const int out = swr_get_out_samples(resampler, audioFrame->nb_samples);
        if (out <= 0)
            return;
        pcm.resize(static_cast<std::size_t>(out) * audioFormat.channels * 2);
        // One plane is enough because the output format is interleaved. The buffer is reused for
        // the next piece, so a sink must copy what it wants to keep.
        std::uint8_t* planes[1] = {pcm.data()};
        const int got = swr_convert(resampler, planes, out, const_cast<const std::uint8_t**>(audioFrame->extended_data),
                                    audioFrame->nb_samples);
        if (got > 0 && audioSink)
            audioSink(pcm.data(), static_cast<std::uint32_t>(got) * audioFormat.channels * 2);
    }

    void Deliver()
    {
        std::uint8_t* planes[4] = {rgb.data(), nullptr, nullptr, nullptr};
        int pitches[4] = {video.pitch, 0, 0, 0};
        // Source and target sizes are equal, so this only converts the pixel format. The result
        // lands in rgb, which the next picture overwrites.
        sws_scale(scaler, frame->data, frame->linesize, 0, codec->height, planes, pitches);
        if (sink)
            sink(rgb.data());
        delivered.fetch_add(1, std::memory_order_relaxed);
    }

    // Seeks; with a picture, decodes up to the target and delivers the
    // frame there. Runs without the lock: it answers whether the stream
    // ended and the time reached, which the caller stores under the lock.
    bool DoSeek(double target, double* reached)
    {
        // The target is in microseconds: 2.5 seconds becomes 2500000. Seeking backward aims for a
        // key frame at or before the target, from which the pictures up to it can be decoded.
        av_seek_frame(format, -1, static_cast<std::int64_t>(target * AV_TIME_BASE), AVSEEK_FLAG_BACKWARD);
        // Flushing drops frames from the old position and ends draining mode, so the decoders take
        // packets again after the end was reached.
        if (codec)
            avcodec_flush_buffers(codec);
        if (audioCodec)
            avcodec_flush_buffers(audioCodec);
        drained = false;
        *reached = target;
        // With sound alone there is no picture to show, so decoding simply continues from the new
        // place.
        if (!codec)
            return false;
        // The last picture decoded is held apart: a failed receive at the
        // end of the stream clears the decoder's frame.
        bool have = false;
        AVFrame* held = av_frame_alloc();
        // Sound met on the way is dropped. With pictures at 0.00, 0.04 and 0.08 and a target of
        // 0.05, the loop stops at 0.08, the first one not before the target.
        for (int unit = Decode(); unit != kEnd; unit = Decode()) {
            if (unit != kVideo)
                continue;
            have = true;
            *reached = PtsOf(frame, videoIndex, target);
            // A move overwrites its destination without releasing it, so the older picture is let
            // go first.
            av_frame_unref(held);
            av_frame_move_ref(held, frame);
            // The small tolerance keeps rounding in the time stamp from skipping the very picture
            // asked for.
            if (*reached + 1e-6 >= target)
                break;
        }
        // Deliver reads from frame, so the held picture is moved back. When the target lies beyond
        // the last picture, that last picture is shown.
        if (have) {
            av_frame_unref(frame);
            av_frame_move_ref(frame, held);
            Deliver();
        }
        av_frame_free(&held);
        // The stream counts as ended here only if no picture was found at all. After a target
        // beyond the last picture, the next Decode reports the end instead, and that posts the
        // completion if the stream is running.
        return !have;
    }

    // The thread's loop. It holds the lock while it looks at the controls and gives it up for
    // seeking, decoding and delivering, so callers are not held up by that work. Seeks come first
    // and are served even when paused or stopped.
    void Run()
    {
        std::unique_lock<std::mutex> guard(lock);
        while (!quit) {
            if (seekPending) {
                const double target = seekTarget;
                // Cleared before the lock is released, so a seek requested while DoSeek works sets
                // it again and is served next.
                seekPending = false;
                guard.unlock();
                double reached = target;
                const bool atEnd = DoSeek(target, &reached);
                guard.lock();
                ended = atEnd;
                lastPts = reached;
                // The clock starts at the target, not at the picture reached. After a seek to 0.05
                // that showed the picture at 0.08, one at 0.12 is due 0.07 seconds later. The wall
                // time is taken after the seek, so the time spent decoding does not count as
                // played.
                baseMedia = target;
                baseWall = Clock::now();
                continue;
            }
            if (state != eRunning || ended) {
                // No condition is passed because the loop tests everything again after each
                // wake-up, including a spurious one.
                wake.wait(guard);
                continue;
            }
            guard.unlock();
            const int unit = Decode();
            guard.lock();
            if (unit == kEnd) {
                ended = true;
                completion = true;
                continue;
            }
            const double pts =
                unit == kVideo ? PtsOf(frame, videoIndex, lastPts) : PtsOf(audioFrame, audioIndex, lastPts);
            if (unit == kVideo)
                lastPts = pts;
            // Pictures show at their time stamps; sound is handed on a little
            // ahead, for the output's queue. A seek, pause or end waits no
            // longer.
            const double lead = unit == kVideo ? 0.0 : 0.3;
            // With baseMedia at 10.0, a picture stamped 10.5 is due 0.5 seconds after baseWall,
            // and sound with the same stamp after 0.2 seconds. A time already past does not wait,
            // so late frames are delivered at once and not skipped.
            const auto due = baseWall + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(pts - baseMedia - lead));
            wake.wait_until(guard, due, [&] { return quit || seekPending || state != eRunning; });
            // A seek makes the decoded unit worthless, so it is dropped. A pause or stop falls
            // through and delivers it: the decoder will not return it again, and lastPts already
            // names this picture.
            if (quit || seekPending)
                continue;
            // Where there are pictures, sound must not move lastPts, since it runs ahead of what
            // is shown.
            if (unit == kAudio && !codec)
                lastPts = pts;
            // The sinks are called without the lock, which is not recursive, so they may call
            // controls such as GetPosition or Pause.
            guard.unlock();
            if (unit == kVideo)
                Deliver();
            else
                DeliverSound();
            guard.lock();
        }
    }
};

// The interface's thin front over Impl. Controls change the guarded fields and wake the thread,
// then return without waiting for the effect.
class CFfmpegStream : public CMediaStream {
public:
    // Takes ownership of impl, whose thread is already running.
    explicit CFfmpegStream(Impl* impl) : m(impl) {}
    ~CFfmpegStream() override;
    bool HasVideo() const override;
    bool HasAudio() const override;
    bool CanPlayAudio() const override;
    sAudioFormat GetAudioFormat() const override;
    void SetAudioSink(AudioSink sink) override;
    sVideoFormat GetVideoFormat() const override;
    void SetFrameSink(FrameSink sink) override;
    double GetDuration() const override;
    bool SetPosition(double seconds) override;
    double GetPosition() const override;
    void Run() override;
    void Pause() override;
    void Stop() override;
    eState GetState() const override;
    bool TakeCompletion() override;
    std::uint64_t GetFramesDelivered() const override;

private:
    Impl* m;
};

// Opens the container, then tries the sound and the picture independently; one that fails is
// cleared away, and the file is refused only when neither can be decoded. The stream is returned
// in the stopped state.
CMediaStream* OpenStream(const char* path, std::string* why, eFailure* failure)
{
    eFailure stage = CMediaStream::eCannotOpen;
    if (failure)
        *failure = CMediaStream::eOpened;
    // Holds stage by reference, so the change made further down to eNoStream reaches the caller.
    auto fail = [why, failure, &stage](const char* text) -> CMediaStream* {
        if (why)
            *why = text;
        if (failure)
            *failure = stage;
        return nullptr;
    };
    if (!path || !*path)
        return fail("no file");
    // The reasons go to the caller, not to FFmpeg's own log on stderr.
    av_log_set_level(AV_LOG_FATAL);
    auto* m = new Impl;
    // The context is made by hand so that the whitelists are in place before the file is probed.
    // They are copied with av_strdup because the context frees them itself.
    m->format = avformat_alloc_context();
    m->format->format_whitelist = av_strdup(kContainers);
    m->format->protocol_whitelist = av_strdup("file");
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // The prefix makes FFmpeg take the rest as a plain file name, even when it contains a colon
    // that would otherwise read as a protocol.
    const std::string url = std::string("file:") + path;
    if (avformat_open_input(&m->format, url.c_str(), nullptr, &options) < 0) {
        av_dict_free(&options);
        // A failed open has already freed the context, so the pointer is cleared before Impl's
        // destructor would close it.
        m->format = nullptr;
        delete m;
        return fail("the file cannot be opened as a movie");
    }
    av_dict_free(&options);
    if (avformat_find_stream_info(m->format, nullptr) < 0) {
        delete m;
        return fail("the file's streams cannot be read");
    }
    for (unsigned i = 0; i < m->format->nb_streams; ++i) {
        const AVCodecParameters* p = m->format->streams[i]->codecpar;
        if (p->codec_type == AVMEDIA_TYPE_AUDIO)
            m->audio = true;
    }
    const AVCodec* soundDecoder = nullptr;
    const int soundIndex = av_find_best_stream(m->format, AVMEDIA_TYPE_AUDIO, -1, -1, &soundDecoder, 0);
    if (soundIndex >= 0 && soundDecoder) {
        m->audioCodec = avcodec_alloc_context3(soundDecoder);
        if (m->audioCodec &&
            avcodec_parameters_to_context(m->audioCodec, m->format->streams[soundIndex]->codecpar) >= 0 &&
            avcodec_open2(m->audioCodec, soundDecoder, nullptr) >= 0 && m->audioCodec->sample_rate > 0 &&
            m->audioCodec->ch_layout.nb_channels > 0) {
            // Mono stays mono and anything wider is mixed to stereo: 6 channels become 2. The
            // sample rate is kept.
            const int channels = m->audioCodec->ch_layout.nb_channels >= 2 ? 2 : 1;
            AVChannelLayout layout;
            av_channel_layout_default(&layout, channels);
            if (swr_alloc_set_opts2(&m->resampler, &layout, AV_SAMPLE_FMT_S16, m->audioCodec->sample_rate,
                                    &m->audioCodec->ch_layout, m->audioCodec->sample_fmt,
                                    m->audioCodec->sample_rate, 0, nullptr) >= 0 &&
                swr_init(m->resampler) >= 0) {
                m->audioIndex = soundIndex;
                m->audioFormat.channels = channels;
                m->audioFormat.samplesPerSec = m->audioCodec->sample_rate;
            }
            av_channel_layout_uninit(&layout);
        }
        // audioIndex is set only after the last step succeeded. Otherwise the codec is freed and
        // nulled, since Decode tests that pointer to see whether there is sound.
        if (m->audioIndex < 0) {
            swr_free(&m->resampler);
            avcodec_free_context(&m->audioCodec);
        }
    }
    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(m->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index >= 0 && decoder) {
        m->codec = avcodec_alloc_context3(decoder);
        if (m->codec && avcodec_parameters_to_context(m->codec, m->format->streams[index]->codecpar) >= 0 &&
            avcodec_open2(m->codec, decoder, nullptr) >= 0 && m->codec->width > 0 && m->codec->height > 0 &&
            m->codec->pix_fmt != AV_PIX_FMT_NONE) {
            const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(m->codec->pix_fmt);
            const bool alpha = d && (d->flags & AV_PIX_FMT_FLAG_ALPHA);
            m->video.width = m->codec->width;
            m->video.height = m->codec->height;
            m->video.bytesPerPixel = alpha ? 4 : 3;
            // Rounds the row up to a multiple of 4: 5 pixels of 3 bytes are 15 bytes, giving a
            // pitch of 16.
            m->video.pitch = (m->video.bytesPerPixel * m->video.width + 3) & ~3;
            m->scaler = sws_getContext(m->codec->width, m->codec->height, m->codec->pix_fmt, m->codec->width,
                                       m->codec->height, alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24, SWS_BILINEAR,
                                       nullptr, nullptr, nullptr);
            if (m->scaler)
                m->videoIndex = index;
        }
        // As with the sound, a half-opened decoder is removed, and the format goes back to zeros
        // for GetVideoFormat.
        if (m->videoIndex < 0) {
            avcodec_free_context(&m->codec);
            m->video = sVideoFormat{};
        }
    }
    if (m->videoIndex < 0 && m->audioIndex < 0) {
        stage = CMediaStream::eNoStream;
        delete m;
        return fail("the file holds no stream that can be decoded");
    }
    if (m->videoIndex >= 0)
        m->rgb.assign(static_cast<std::size_t>(m->video.pitch) * m->video.height, 0);
    m->frame = av_frame_alloc();
    m->audioFrame = av_frame_alloc();
    m->packet = av_packet_alloc();
    // Started last because the thread reads the fields set above without further checks. The state
    // is eStopped, so it sleeps until a seek or Run.
    m->thread = std::thread([m] { m->Run(); });
    return new CFfmpegStream(m);
}

CFfmpegStream::~CFfmpegStream()
{
    delete m;
}

bool CFfmpegStream::HasVideo() const
{
    return m->videoIndex >= 0;
}

bool CFfmpegStream::HasAudio() const
{
    return m->audio;
}

bool CFfmpegStream::CanPlayAudio() const
{
    return m->audioIndex >= 0;
}

sAudioFormat CFfmpegStream::GetAudioFormat() const
{
    return m->audioFormat;
}

void CFfmpegStream::SetAudioSink(AudioSink sink)
{
    // The lock covers only the assignment; DeliverSound calls the sink without it, so the sink
    // should be set before playing starts.
    std::lock_guard<std::mutex> guard(m->lock);
    m->audioSink = std::move(sink);
}

sVideoFormat CFfmpegStream::GetVideoFormat() const
{
    return m->video;
}

void CFfmpegStream::SetFrameSink(FrameSink sink)
{
    std::lock_guard<std::mutex> guard(m->lock);
    m->sink = std::move(sink);
}

double CFfmpegStream::GetDuration() const
{
    // The container's duration comes first, in microseconds: 12500000 gives 12.5 seconds. Failing
    // that, the played stream's own duration is used in its time base, the picture's before the
    // sound's.
    if (m->format->duration != AV_NOPTS_VALUE && m->format->duration > 0)
        return m->format->duration / static_cast<double>(AV_TIME_BASE);
    if (m->videoIndex >= 0 || m->audioIndex >= 0) {
        const AVStream* s = m->format->streams[m->videoIndex >= 0 ? m->videoIndex : m->audioIndex];
        if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
            return s->duration * av_q2d(s->time_base);
    }
    return -1.0;
}

// Only records the request; true means it was accepted, not that the seek is done. Negative times
// become 0, and there is no upper limit.
bool CFfmpegStream::SetPosition(double seconds)
{
    if (m->videoIndex < 0 && m->audioIndex < 0)
        return false;
    {
        std::lock_guard<std::mutex> guard(m->lock);
        m->seekPending = true;
        m->seekTarget = seconds < 0.0 ? 0.0 : seconds;
    }
    m->wake.notify_all();
    return true;
}

double CFfmpegStream::GetPosition() const
{
    std::lock_guard<std::mutex> guard(m->lock);
    // A waiting seek already answers with its target, so a caller does not see the old place just
    // after SetPosition.
    if (m->seekPending)
        return m->seekTarget;
    if (m->state != eRunning || m->ended)
        return m->lastPts;
    // While running, the position follows the wall clock between frames: 2.5 seconds after a base
    // of 10.0 it is 12.5.
    return m->baseMedia + std::chrono::duration<double>(Clock::now() - m->baseWall).count();
}

void CFfmpegStream::Run()
{
    {
        std::lock_guard<std::mutex> guard(m->lock);
        // The clock is set anew only when coming from pause or stop, so the time spent there does
        // not count and a repeated Run causes no jump. The ended flag stays, so a stream that ran
        // out plays again only after a seek.
        if (m->state != eRunning) {
            m->baseMedia = m->lastPts;
            m->baseWall = Clock::now();
        }
        m->state = eRunning;
    }
    m->wake.notify_all();
}

void CFfmpegStream::Pause()
{
    {
        std::lock_guard<std::mutex> guard(m->lock);
        m->state = ePaused;
    }
    m->wake.notify_all();
}

// Keeps the position just as Pause does; going back to the start takes a SetPosition(0).
void CFfmpegStream::Stop()
{
    {
        std::lock_guard<std::mutex> guard(m->lock);
        m->state = eStopped;
    }
    m->wake.notify_all();
}

eState CFfmpegStream::GetState() const
{
    std::lock_guard<std::mutex> guard(m->lock);
    // Reaching the end does not change the state: it stays eRunning until Pause or Stop, and
    // TakeCompletion tells of the end.
    return m->state;
}

bool CFfmpegStream::TakeCompletion()
{
    std::lock_guard<std::mutex> guard(m->lock);
    // Read and cleared under one lock, so a completion is handed to one caller only.
    const bool done = m->completion;
    m->completion = false;
    return done;
}

std::uint64_t CFfmpegStream::GetFramesDelivered() const
{
    // Relaxed order suffices for a plain count; it gives no guarantee about the pixels themselves.
    return m->delivered.load(std::memory_order_relaxed);
}

} // namespace

// The entry point the media interface binds by name.
extern "C" __attribute__((visibility("default"))) CMediaStream* ZorvOpenMediaStream(const char* path, std::string* why,
                                                                                  int* failure)
{
    // The exported function passes the reason as an int, so the enum value is collected here and
    // converted when the caller asked for it.
    CMediaStream::eFailure f = CMediaStream::eOpened;
    CMediaStream* stream = OpenStream(path, why, &f);
    if (failure)
        *failure = f;
    return stream;
}
