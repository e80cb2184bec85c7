// The one adapter of FFmpeg (libavformat, libavcodec, libavutil, libswresample): M4A encoding, decoding,
// container duration probes. FFmpeg's error codes become text here.
#include "platform/audio/m4a_codec.h"

#include "platform/audio/file_checks.h"
#include "platform/core/unfinished_name.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::audio {

namespace {

void quietLibraries()
{
    // The level is set once per process, whichever thread asks first, so the libraries report
    // failures through the returned codes only and stay quiet on stderr.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

std::string avText(int code)
{
    // Zero-filled, so the text is terminated even if av_strerror writes nothing.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Input read through a descriptor of our own (see openChecked), which the context does not close itself.
struct FileIo
{
    int fd = -1;

    // The AVIOContext read callback: a read cut short by a signal is retried, zero bytes becomes
    // AVERROR_EOF as libavformat expects, and any other failure is returned as an FFmpeg error
    // code built from errno.
    static int read(void* opaque, uint8_t* buffer, int size)
    {
        const int fd = static_cast<FileIo*>(opaque)->fd;
        for (;;) {
            const ssize_t got = ::read(fd, buffer, static_cast<size_t>(size));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return AVERROR(errno);
            return got == 0 ? AVERROR_EOF : static_cast<int>(got);
        }
    }
    static int64_t seek(void* opaque, int64_t offset, int whence)
    {
        const int fd = static_cast<FileIo*>(opaque)->fd;
        // libavformat asks for the total size through AVSEEK_SIZE rather than moving; it is
        // answered from fstat without touching the file position.
        if (whence & AVSEEK_SIZE) {
            struct stat st
            {
            };
            return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
        }
        // AVSEEK_FORCE is only a hint to libavformat, so it is masked off to leave a whence that
        // lseek accepts.
        const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
        return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
    }
};

void freeFileIo(AVIOContext* pb)
{
    if (!pb)
        return;
    // The opaque pointer is read before the context is freed, since it is gone afterwards.
    auto* io = static_cast<FileIo*>(pb->opaque);
    // The buffer is freed through pb, not through the pointer first handed over, because the
    // context may have swapped in another buffer of its own.
    av_freep(&pb->buffer);
    avio_context_free(&pb);
    if (io) {
        ::close(io->fd);
        delete io;
    }
}

struct InputCloser
{
    void operator()(AVFormatContext* c) const
    {
        // With AVFMT_FLAG_CUSTOM_IO set, avformat_close_input leaves pb alone, so it is taken
        // before the context goes and freed here with its descriptor.
        AVIOContext* pb = (c->flags & AVFMT_FLAG_CUSTOM_IO) ? c->pb : nullptr;
        avformat_close_input(&c);
        freeFileIo(pb);
    }
};
struct CodecFreer
{
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer
{
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer
{
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwrFreer
{
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FifoFreer
{
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct OutputCloser
{
    void operator()(AVFormatContext* c) const
    {
        // avio_closep also clears pb, so a context whose file AacEncoder::finish already closed is
        // freed without closing it twice.
        if (c->pb)
            avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFreer>;
using FifoPtr = std::unique_ptr<AVAudioFifo, FifoFreer>;
using OutputPtr = std::unique_ptr<AVFormatContext, OutputCloser>;

// Whether the file begins as an audio container does (an MPEG-4 'ftyp' box, a CAF header): one that then
// cannot be read is a recording cut off or damaged, not some other kind of file.
bool startsAsAudioContainer(const std::string& path)
{
    std::string ignored;
    const int fd = openRegularForReading(path, ignored);
    if (fd < 0)
        return false;
    char head[8] = {};
    // An MPEG-4 file begins with a 4-byte box size and then the box type, so 'ftyp' is checked at
    // offset 4; CAF puts 'caff' at offset 0. A file shorter than eight bytes counts as neither.
    const ssize_t got = ::read(fd, head, sizeof head);
    ::close(fd);
    return got == static_cast<ssize_t>(sizeof head) &&
           (std::memcmp(head + 4, "ftyp", 4) == 0 || std::memcmp(head, "caff", 4) == 0);
}

// Why a file could not be opened as audio, in words a user can act on.
std::string openFailure(const std::string& path, int code)
{
    // A problem with the file itself (as fileProblem reports it) wins over FFmpeg's code, since it
    // is the more precise reason.
    if (const auto problem = fileProblem(path))
        return path + ": " + *problem;
    if (code == AVERROR_INVALIDDATA && startsAsAudioContainer(path))
        return path + ": the recording is damaged or was cut off before it was saved whole";
    if (code == AVERROR_INVALIDDATA)
        return path + ": not an audio file";
    if (code == AVERROR_EOF)
        return path + ": file is truncated";
    return path + ": cannot open (" + avText(code) + ")";
}

// Opens a container for reading only when path is a regular file: checked on the opened descriptor without
// blocking (a FIFO under an audio file's name would hold the reader for good), and FFmpeg reads that very
// descriptor. The name still goes along, as the hint of its extension that some formats' probes take. Null
// with code (an FFmpeg error) or, when it is no regular file, with the reason in error and code 0.
InputPtr openChecked(const std::string& path, const AVInputFormat* format, int& code, std::string& error)
{
    // Zero until FFmpeg reports something, which is how the caller tells a file that is no regular
    // file (error already set) from a failure of FFmpeg's.
    code = 0;
    std::string problem;
    const int fd = openRegularForReading(path, problem);
    if (fd < 0) {
        error = path + ": " + problem;
        return nullptr;
    }
    constexpr int kBufferBytes = 1 << 16;
    // io owns fd from here on: each failure path below closes it through freeFileIo or by hand,
    // exactly once.
    auto* io = new FileIo{fd};
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
    // Read-only context (write flag 0, no write callback) over our descriptor; FileIo::seek also
    // lets formats that need random access, such as MPEG-4 with its index at the end, jump around.
    AVIOContext* pb =
        buffer ? avio_alloc_context(buffer, kBufferBytes, 0, io, &FileIo::read, nullptr, &FileIo::seek)
               : nullptr;
    AVFormatContext* raw = pb ? avformat_alloc_context() : nullptr;
    if (!raw) {
        if (pb)
            freeFileIo(pb);
        else {
            av_free(buffer);
            ::close(fd);
            delete io;
        }
        code = AVERROR(ENOMEM);
        return nullptr;
    }
    raw->pb = pb;
    // Tells libavformat the pb is the caller's, so closing the input does not free it and
    // InputCloser must.
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    code = avformat_open_input(&raw, path.c_str(), format, nullptr);
    if (code < 0) { // the context is freed; the descriptor's reader is ours to free
        freeFileIo(pb);
        return nullptr;
    }
    return InputPtr(raw);
}

// Opens a container and finds its audio stream; with readStreamInfo false only the headers are read. A
// container format named (a demuxer's short name) is tried first; without one, or when the file is not in
// that format, FFmpeg probes every demuxer it has.
// A CAF's data chunk may say "to the end of the file" (all ones: a recorder cut off before it wrote the size;
// FFmpeg reads that, or two short of 2^64, as a negative size and declares no length). For PCM, whose packets
// are all one size, the frames the file holds are then counted from its size, so the player and the list
// know its length. A size past the end stays as the header says: that file was cut short, and is said to be.
// Runs right after the header was read, while the file stands at the start of the data.
void holdCafLengthToTheFile(AVFormatContext& input)
{
    // Only CAF input read through our own pb is adjusted; any other format returns untouched.
    if (std::strcmp(input.iformat->name, "caf") != 0 || !input.pb)
        return;
    const std::int64_t size = avio_size(input.pb);
    const std::int64_t dataStart = avio_tell(input.pb);
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        AVStream* st = input.streams[i];
        const AVCodecParameters& codec = *st->codecpar;
        const int bytesPerFrame = codec.block_align;
        // Only fixed-size PCM frames can be counted from bytes: a codec without bits per sample, a
        // missing block size or a data start beyond the file skips the stream.
        if (codec.codec_type != AVMEDIA_TYPE_AUDIO || av_get_bits_per_sample(codec.codec_id) <= 0 ||
            bytesPerFrame <= 0 || size <= 0 || dataStart <= 0 || dataStart > size)
            continue;
        // Example: 1,000,044 bytes with the data starting at 44 and 4 bytes per frame (16-bit
        // stereo) hold 250,000 frames; a partial trailing frame is dropped by the integer
        // division.
        const std::int64_t inFile = (size - dataStart) / bytesPerFrame;
        // A positive count from the header is kept even when it runs past the file, so
        // declaredFrames still reports a cut-off file's claimed length.
        if (st->nb_frames <= 0)
            st->nb_frames = inFile;
    }
}

InputPtr openInput(const std::string& path, bool readStreamInfo, int& streamIndex, std::string& error,
                   const char* formatName = nullptr)
{
    quietLibraries();
    const AVInputFormat* format = formatName ? av_find_input_format(formatName) : nullptr;
    int code = 0;
    InputPtr input = openChecked(path, format, code, error);
    // The retry without a named format happens only on an FFmpeg error (code below zero), not when
    // the path is no regular file, whose reason is already in error.
    if (!input && code < 0 && format)
        input = openChecked(path, nullptr, code, error);
    if (!input) {
        if (code < 0)
            error = openFailure(path, code);
        return nullptr;
    }
    AVFormatContext* raw = input.get();
    // Must run before avformat_find_stream_info reads ahead, since it takes the current position
    // as the start of the data.
    holdCafLengthToTheFile(*raw);
    if (readStreamInfo) {
        const int info = avformat_find_stream_info(raw, nullptr);
        if (info < 0) {
            error = openFailure(path, info);
            return nullptr;
        }
    }
    streamIndex = -1;
    // The first audio stream in the container's order is used; video or data streams before it are
    // passed over.
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        if (raw->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            streamIndex = static_cast<int>(i);
            break;
        }
    }
    if (streamIndex < 0) {
        error = path + ": holds no audio";
        return nullptr;
    }
    return input;
}

AVChannelLayout layoutOf(const AVChannelLayout& given)
{
    AVChannelLayout layout{};
    // A layout with no channel order or one that fails the check is replaced by the default layout
    // for the same channel count, so the resampler always gets a valid layout.
    if (given.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&given) == 0)
        av_channel_layout_default(&layout, given.nb_channels);
    else
        av_channel_layout_copy(&layout, &given);
    return layout;
}

// A resampler from any sample format and layout to planar float. Mono spreads to both sides of stereo at full
// level (not the -3 dB of a centre channel), so a mono recording keeps its loudness.
SwrPtr makeResampler(const AVChannelLayout& inLayout, AVSampleFormat inFormat, int inRate, int outChannels,
                     int outRate, std::string& error)
{
    AVChannelLayout in = layoutOf(inLayout);
    AVChannelLayout out{};
    av_channel_layout_default(&out, outChannels);
    SwrContext* raw = nullptr;
    int code =
        swr_alloc_set_opts2(&raw, &out, AV_SAMPLE_FMT_FLTP, outRate, &in, inFormat, inRate, 0, nullptr);
    SwrPtr swr(raw);
    if (code >= 0 && in.nb_channels == 1 && outChannels == 2) {
        // One row per output channel with the single input at 1.0, so both stereo sides carry the
        // mono signal unchanged instead of the resampler's own mono-to-stereo mix.
        const double matrix[2] = {1.0, 1.0};
        code = swr_set_matrix(raw, matrix, 1);
    }
    // The layouts are copied into the resampler's options, so the local ones are released whether
    // or not setup went on.
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (code >= 0)
        code = swr_init(raw);
    if (code < 0) {
        error = "cannot set up the resampler (" + avText(code) + ")";
        return nullptr;
    }
    return swr;
}

// Planar float frames held between a producer and a consumer.
class PlanarBuffer
{
public:
    // Every channel starts empty; held frames are dropped along with the old channel vectors.
    void setChannels(int channels) { data_.assign(static_cast<std::size_t>(channels), {}); }
    // Room for n more frames after the held ones; returns the write pointers.
    float** reserve(std::int64_t n)
    {
        ptrs_.resize(data_.size());
        for (std::size_t c = 0; c < data_.size(); ++c) {
            // Sized from held_, not from size(): frames already dropped at the head stay in place
            // until drop empties the buffer and resets both indices.
            data_[c].resize(static_cast<std::size_t>(held_ + n));
            // These pointers are invalidated by the next reserve, which may move the vectors, so a
            // caller writes through them before reserving again.
            ptrs_[c] = data_[c].data() + held_;
        }
        return ptrs_.data();
    }
    // n must not exceed what the last reserve made room for.
    void commit(std::int64_t n) { held_ += n; }
    std::int64_t size() const { return held_ - head_; }
    const float* channel(std::size_t c) const { return data_[c].data() + head_; }
    void drop(std::int64_t n)
    {
        // Dropping more than is held only empties the buffer; once empty, both indices return to
        // zero, so the vectors stop growing as long as readers drain them fully.
        head_ += std::min(n, size());
        if (head_ == held_)
            head_ = held_ = 0;
    }
    void clear() { head_ = held_ = 0; }

private:
    std::vector<std::vector<float>> data_;
    std::vector<float*> ptrs_;
    std::int64_t head_ = 0;
    std::int64_t held_ = 0;
};

// Reads packets, decodes them and resamples to planar float at a chosen rate and channel count.
class Decoder
{
public:
    bool open(const std::string& path, int outRate, int outChannels, std::string& error)
    {
        path_ = path;
        // Stream info is read here, so the codec parameters below (rate, layout, sample format)
        // are filled in even for formats that leave them out of their headers.
        input_ = openInput(path, true, stream_, error);
        if (!input_)
            return false;
        AVStream* st = input_->streams[stream_];
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec) {
            error =
                path + ": audio encoding not supported (" + avcodec_get_name(st->codecpar->codec_id) + ")";
            return false;
        }
        codec_.reset(avcodec_alloc_context3(codec));
        int code = codec_ ? avcodec_parameters_to_context(codec_.get(), st->codecpar) : AVERROR(ENOMEM);
        if (code >= 0)
            code = avcodec_open2(codec_.get(), codec, nullptr);
        // A decoder that opens but reports no rate or no channels could not be resampled, so it is
        // rejected like a failed open.
        if (code < 0 || codec_->sample_rate <= 0 || codec_->ch_layout.nb_channels <= 0) {
            error =
                path + ": cannot decode the audio" + (code < 0 ? " (" + avText(code) + ")" : std::string());
            return false;
        }
        inRate_ = codec_->sample_rate;
        // Zero or a negative value for either means "as the source", so the output follows the
        // file's own rate or channel count.
        outRate_ = outRate > 0 ? outRate : inRate_;
        outChannels_ = outChannels > 0 ? outChannels : codec_->ch_layout.nb_channels;
        frame_.reset(av_frame_alloc());
        packet_.reset(av_packet_alloc());
        out_.setChannels(outChannels_);
        std::string why;
        swr_ = makeResampler(codec_->ch_layout, codec_->sample_fmt, inRate_, outChannels_, outRate_, why);
        if (!swr_) {
            error = path + ": " + why;
            return false;
        }
        return true;
    }

    int outRate() const { return outRate_; }
    int outChannels() const { return outChannels_; }
    std::int64_t produced() const { return produced_; }

    // The length the container declares, in output frames; -1 when it only guesses.
    std::int64_t declaredFrames() const
    {
        const AVStream* st = input_->streams[stream_];
        // A header may claim any length (a damaged CAF: 2^63 frames); one no recording can have is no
        // length at all, and is never rounded into a 64-bit count it does not fit.
        const auto frames = [](double value) -> std::int64_t {
            // That limit is 1.3824 × 10^14 frames, far inside a 64-bit count, so std::llround
            // never sees a value it cannot represent.
            constexpr double kMostFrames = 100000.0 * 3600.0 * 384000.0; // 100,000 hours at the highest rate
            return std::isfinite(value) && value >= 0.0 && value <= kMostFrames ? std::llround(value) : -1;
        };
        // CAF states its length in sample frames; FFmpeg's duration for it follows the file's size instead.
        if (std::strcmp(input_->iformat->name, "caf") == 0 && st->nb_frames > 0)
            return frames(static_cast<double>(st->nb_frames) * outRate_ / inRate_);
        // A duration guessed from the bitrate can be far off, so the caller gets -1 rather than a
        // length that would cut the file or pad it.
        if (input_->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
            return -1;
        double seconds = -1.0;
        // The stream's own duration is preferred; the container-wide one in AV_TIME_BASE units is
        // the fallback.
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
            seconds = static_cast<double>(st->duration) * av_q2d(st->time_base);
        else if (input_->duration != AV_NOPTS_VALUE && input_->duration > 0)
            seconds = static_cast<double>(input_->duration) / AV_TIME_BASE;
        return seconds < 0 ? -1 : frames(seconds * outRate_);
    }

    // Decodes until output is ready; the frames are in buffer(). Returns false on error (text in error).
    bool decodeMore(std::string& error)
    {
        // Each pass either hands a decoded frame to the resampler, reaches the decoder's end, or
        // feeds one more packet; it returns as soon as the buffer holds any output.
        while (!ended_) {
            int code = avcodec_receive_frame(codec_.get(), frame_.get());
            if (code == 0) {
                // Only the first frame after a seek sets the position; later frames follow by
                // counting what is consumed.
                if (!timestampKnown_ && frame_->best_effort_timestamp != AV_NOPTS_VALUE)
                    noteTimestamp(frame_->best_effort_timestamp);
                const bool ok = convert(frame_->extended_data, frame_->nb_samples, error);
                av_frame_unref(frame_.get());
                if (!ok)
                    return false;
                // A frame may yield no output while the resampler fills its delay, so decoding
                // goes on instead of returning an empty buffer as if it were data.
                if (out_.size() > 0)
                    return true;
                continue;
            }
            if (code == AVERROR_EOF) {
                ended_ = true;
                // Null input drains the frames the resampler still holds, so the end of the file
                // is not cut short by its delay.
                return convert(nullptr, 0, error); // the resampler's tail
            }
            if (code != AVERROR(EAGAIN)) {
                error = path_ + ": damaged audio data (" + avText(code) + ")";
                return false;
            }
            if (!feedPacket(error))
                return false;
        }
        // Reached only when the decoder already ended, with nothing more to add.
        return true;
    }

    bool ended() const { return ended_ && out_.size() == 0; }
    PlanarBuffer& buffer() { return out_; }

    // Moves to about outFrame (a little before it); the caller skips to the exact frame through position().
    bool seek(std::int64_t outFrame, std::string& error)
    {
        const AVStream* st = input_->streams[stream_];
        constexpr double prerollSeconds = 0.1; // lets overlapped codecs settle before the wanted frame
        // Example: frame 48,000 at 48 kHz seeks to 0.9 s; with a stream time base of 1/44,100 that
        // is timestamp 39,690 before start_time is added.
        const double seconds = std::max(0.0, static_cast<double>(outFrame) / outRate_ - prerollSeconds);
        std::int64_t ts = static_cast<std::int64_t>(seconds / av_q2d(st->time_base));
        if (st->start_time != AV_NOPTS_VALUE)
            ts += st->start_time;
        // AVSEEK_FLAG_BACKWARD lands on a keyframe at or before the target, so the wanted frame is
        // never skipped over.
        const int code = av_seek_frame(input_.get(), stream_, ts, AVSEEK_FLAG_BACKWARD);
        if (code < 0) {
            error = path_ + ": cannot seek (" + avText(code) + ")";
            return false;
        }
        avcodec_flush_buffers(codec_.get());
        // Re-initialising the resampler clears the samples it held from before the seek, which
        // would otherwise be played at the new place.
        swr_init(swr_.get());
        out_.clear();
        ended_ = false;
        inputEnded_ = false;
        // The next decoded frame sets position_ from its timestamp, since after a backward seek
        // the landing point is not known in advance.
        timestampKnown_ = false;
        position_ = 0;
        return true;
    }

    // The output frame index of the first frame in buffer(); after a seek known once the first frame decodes.
    std::int64_t position() const { return position_; }
    void consumed(std::int64_t n)
    {
        out_.drop(n);
        position_ += n;
    }

private:
    void noteTimestamp(std::int64_t pts)
    {
        const AVStream* st = input_->streams[stream_];
        if (st->start_time != AV_NOPTS_VALUE)
            pts -= st->start_time;
        // The frames already in the buffer come before this frame's, so they are subtracted to
        // make position_ name the buffer's first frame.
        position_ = std::llround(static_cast<double>(pts) * av_q2d(st->time_base) * outRate_) - out_.size();
        timestampKnown_ = true;
    }

    bool feedPacket(std::string& error)
    {
        // The decoder asks for input after it was already told the input ended; failing here keeps
        // decodeMore from looping for good.
        if (inputEnded_) {
            error = path_ + ": decoder stalled";
            return false;
        }
        for (;;) {
            const int code = av_read_frame(input_.get(), packet_.get());
            if (code == AVERROR_EOF) {
                inputEnded_ = true;
                // A null packet puts the decoder into draining, after which avcodec_receive_frame
                // returns the held frames and then AVERROR_EOF.
                avcodec_send_packet(codec_.get(), nullptr);
                return true;
            }
            if (code < 0) {
                error = path_ + ": read failed (" + avText(code) + ")";
                return false;
            }
            // Packets of other streams (cover art, a second track) are dropped unread.
            if (packet_->stream_index != stream_) {
                av_packet_unref(packet_.get());
                continue;
            }
            const int sent = avcodec_send_packet(codec_.get(), packet_.get());
            av_packet_unref(packet_.get());
            // EAGAIN from sending is not taken as an error; only other negative codes stop
            // decoding.
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                error = path_ + ": damaged audio data (" + avText(sent) + ")";
                return false;
            }
            return true;
        }
    }

    bool convert(uint8_t** data, int numSamples, std::string& error)
    {
        // An upper bound on the output for these samples plus what the resampler holds; with null
        // input it is the tail left to drain.
        const int room = swr_get_out_samples(swr_.get(), numSamples);
        if (room <= 0)
            return true;
        float** dst = out_.reserve(room);
        const int got = swr_convert(swr_.get(), reinterpret_cast<uint8_t**>(dst), room,
                                    const_cast<const uint8_t**>(data), numSamples);
        if (got < 0) {
            error = path_ + ": resampling failed (" + avText(got) + ")";
            return false;
        }
        out_.commit(got);
        // produced_ counts every output frame since open, seeks included, and is what convertToM4a
        // compares with the declared length.
        produced_ += got;
        return true;
    }

    std::string path_;
    InputPtr input_;
    int stream_ = -1;
    CodecPtr codec_;
    FramePtr frame_;
    PacketPtr packet_;
    SwrPtr swr_;
    PlanarBuffer out_;
    int inRate_ = 0;
    int outRate_ = 0;
    int outChannels_ = 0;
    std::int64_t produced_ = 0;
    std::int64_t position_ = 0;
    // True from the start so a fresh decoder counts from frame 0 without waiting for a timestamp;
    // only a seek makes it wait.
    bool timestampKnown_ = true;
    bool inputEnded_ = false;
    bool ended_ = false;
};

// An output written under a unique temporary name beside its final path, renamed into place on success.
class PartFile
{
public:
    // A file that was never committed is removed, so an error or early return leaves nothing
    // half-written behind.
    ~PartFile() { discard(); }

    bool create(const std::string& finalPath, std::string& error)
    {
        final_ = finalPath;
        std::string pattern = unfinishedPattern(finalPath);
        // mkostemps fills in the pattern before its suffix and creates the file exclusively, so
        // two writers of one final path never share a temporary file.
        const int fd = ::mkostemps(pattern.data(), static_cast<int>(kUnfinishedSuffix.size()), O_CLOEXEC);
        if (fd < 0) {
            error = finalPath + ": cannot create file (" + std::strerror(errno) + ")";
            return false;
        }
        ::close(fd);
        temp_ = pattern;
        return true;
    }

    const std::string& path() const { return temp_; }

    bool commit(std::string& error)
    {
        // The temporary file lies beside the final path, so the rename stays on one filesystem and
        // readers see either the old file or the whole new one.
        if (::rename(temp_.c_str(), final_.c_str()) != 0) {
            error = final_ + ": cannot move the finished file into place (" + std::strerror(errno) + ")";
            return false;
        }
        // Cleared so the destructor no longer unlinks what now is the final file.
        temp_.clear();
        return true;
    }

    void discard()
    {
        if (!temp_.empty())
            ::unlink(temp_.c_str());
        temp_.clear();
    }

private:
    std::string final_;
    std::string temp_;
};

// AAC encoder and iPod muxer fed with planar float at the encoder's own rate and channel count.
class AacEncoder
{
public:
    // path is where bytes go; name is the file named in errors.
    bool open(const std::string& path, const std::string& name, const M4aSettings& settings,
              std::string& error)
    {
        quietLibraries();
        name_ = name;
        // FFmpeg's own AAC encoder is asked for by name.
        const AVCodec* codec = avcodec_find_encoder_by_name("aac");
        if (!codec) {
            error = name + ": no AAC encoder available";
            return false;
        }
        AVFormatContext* raw = nullptr;
        // The "ipod" muxer writes the M4A flavour of MPEG-4; the path only helps it choose
        // defaults, as the file itself is opened below.
        int code = avformat_alloc_output_context2(&raw, nullptr, "ipod", path.c_str());
        if (code < 0 || !raw) {
            error = name + ": cannot set up the M4A container (" + avText(code) + ")";
            return false;
        }
        output_.reset(raw);
        codec_.reset(avcodec_alloc_context3(codec));
        if (!codec_) {
            error = name + ": out of memory";
            return false;
        }
        codec_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        codec_->sample_rate = settings.sampleRate;
        av_channel_layout_default(&codec_->ch_layout, settings.channels);
        codec_->bit_rate = settings.bitRate;
        // One tick per sample, so each frame's pts is the count of samples before it.
        codec_->time_base = AVRational{1, settings.sampleRate};
        if (output_->oformat->flags & AVFMT_GLOBALHEADER)
            codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // The codec is opened before its parameters are copied to the stream, so the stream
        // receives the encoder's configuration data and frame size.
        code = avcodec_open2(codec_.get(), codec, nullptr);
        if (code < 0) {
            error = name + ": AAC encoder refused " + std::to_string(settings.sampleRate) + " Hz, " +
                    std::to_string(settings.channels) + " channels, " + std::to_string(settings.bitRate) +
                    " bit/s (" + avText(code) + ")";
            return false;
        }
        stream_ = avformat_new_stream(raw, nullptr);
        if (!stream_ || avcodec_parameters_from_context(stream_->codecpar, codec_.get()) < 0) {
            error = name + ": cannot set up the M4A container";
            return false;
        }
        stream_->time_base = codec_->time_base;
        code = avio_open(&raw->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (code >= 0)
            code = avformat_write_header(raw, nullptr);
        if (code < 0) {
            error = name + ": cannot write (" + avText(code) + ")";
            return false;
        }
        // An encoder that names no frame size falls back to 1024 samples, the AAC frame length.
        frameSize_ = codec_->frame_size > 0 ? codec_->frame_size : 1024;
        // The initial capacity is four frames; av_audio_fifo_write enlarges it as needed.
        fifo_.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, settings.channels, frameSize_ * 4));
        frame_.reset(av_frame_alloc());
        packet_.reset(av_packet_alloc());
        if (!fifo_ || !frame_ || !packet_) {
            error = name + ": out of memory";
            return false;
        }
        // The frame's buffer is allocated once for a full frame and reused; encodeFromFifo fills
        // at most frameSize_ samples into it.
        frame_->nb_samples = frameSize_;
        frame_->format = AV_SAMPLE_FMT_FLTP;
        frame_->sample_rate = settings.sampleRate;
        av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout);
        if (av_frame_get_buffer(frame_.get(), 0) < 0) {
            error = name + ": out of memory";
            return false;
        }
        return true;
    }

    bool push(const float* const* planes, std::int64_t numFrames, std::string& error)
    {
        if (numFrames <= 0)
            return true;
        void* const* data = reinterpret_cast<void* const*>(const_cast<float* const*>(planes));
        if (av_audio_fifo_write(fifo_.get(), const_cast<void**>(data), static_cast<int>(numFrames)) <
            numFrames) {
            error = name_ + ": out of memory";
            return false;
        }
        // Only whole frames are encoded here; a remainder waits in the FIFO for more input or for
        // finish.
        while (av_audio_fifo_size(fifo_.get()) >= frameSize_)
            if (!encodeFromFifo(frameSize_, error))
                return false;
        return true;
    }

    // Encodes what is left, flushes the encoder and writes the index. The output file is closed after.
    bool finish(std::string& error)
    {
        const int rest = av_audio_fifo_size(fifo_.get());
        // The last partial frame is encoded short instead of padded with silence.
        if (rest > 0 && !encodeFromFifo(rest, error))
            return false;
        // Null flushes the encoder, whose delayed packets send writes before the trailer.
        if (!send(nullptr, error))
            return false;
        const int code = av_write_trailer(output_.get());
        // Closing is checked too: a write that fails only when the data reaches the disk shows up
        // there.
        const int closed = avio_closep(&output_->pb);
        if (code < 0 || closed < 0) {
            // The trailer's failure is reported first, being the earlier step.
            error = name_ + ": cannot finish the file (" + avText(code < 0 ? code : closed) + ")";
            return false;
        }
        return true;
    }

private:
    bool encodeFromFifo(int n, std::string& error)
    {
        // The encoder may still hold a reference to the previous frame's buffer; making it
        // writable gives a private copy instead of overwriting data in use.
        if (av_frame_make_writable(frame_.get()) < 0) {
            error = name_ + ": out of memory";
            return false;
        }
        frame_->nb_samples = n;
        av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame_->data), n);
        // Counts samples, so with the 1/rate time base frame k of 1024 samples starts at pts
        // 1024·k.
        frame_->pts = pts_;
        pts_ += n;
        return send(frame_.get(), error);
    }

    bool send(AVFrame* frame, std::string& error)
    {
        int code = avcodec_send_frame(codec_.get(), frame);
        if (code < 0) {
            error = name_ + ": encoding failed (" + avText(code) + ")";
            return false;
        }
        // One frame may produce no packet or several; all that are ready are written before
        // returning.
        for (;;) {
            code = avcodec_receive_packet(codec_.get(), packet_.get());
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
                return true;
            if (code < 0) {
                error = name_ + ": encoding failed (" + avText(code) + ")";
                return false;
            }
            // The muxer may have replaced the stream's time base when the header was written, so
            // timestamps are rescaled from the encoder's.
            av_packet_rescale_ts(packet_.get(), codec_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            code = av_interleaved_write_frame(output_.get(), packet_.get());
            if (code < 0) {
                error = name_ + ": write failed (" + avText(code) + ")";
                return false;
            }
        }
    }

    std::string name_;
    OutputPtr output_;
    CodecPtr codec_;
    AVStream* stream_ = nullptr;
    FifoPtr fifo_;
    FramePtr frame_;
    PacketPtr packet_;
    int frameSize_ = 1024;
    std::int64_t pts_ = 0;
};

bool validSettings(const M4aSettings& s, const std::string& path, std::string& error)
{
    // At most eight channels; a zero sample rate is also rejected here, so callers substitute a
    // rate before checking.
    if (s.sampleRate <= 0 || s.bitRate <= 0 || s.channels < 1 || s.channels > 8) {
        error = path + ": invalid M4A settings (" + std::to_string(s.sampleRate) + " Hz, " +
                std::to_string(s.bitRate) + " bit/s, " + std::to_string(s.channels) + " channels)";
        return false;
    }
    return true;
}

class M4aWriter final : public graph::AudioFileWriter
{
public:
    bool open(const std::string& path, const graph::AudioFileFormat& input, const M4aSettings& settings,
              std::string& error)
    {
        // The graph's fractional rate is rounded to whole hertz for the resampler and encoder.
        const int inRate = static_cast<int>(std::lround(input.sampleRate));
        if (inRate <= 0 || input.channels < 1 || input.channels > 8) {
            error = path + ": unsupported input format (" + std::to_string(input.channels) + " channels, " +
                    std::to_string(input.sampleRate) + " Hz)";
            return false;
        }
        M4aSettings s = settings;
        // Zero asks to keep the input's rate.
        if (s.sampleRate == 0)
            s.sampleRate = inRate;
        // The temporary file is created before the encoder opens, as the encoder writes to its
        // path; a failure after it leaves PartFile's destructor to remove the file.
        if (!validSettings(s, path, error) || !part_.create(path, error) ||
            !encoder_.open(part_.path(), path, s, error))
            return false;
        AVChannelLayout inLayout{};
        // The graph hands planar float without a layout, so the default layout for its channel
        // count is assumed.
        av_channel_layout_default(&inLayout, input.channels);
        std::string why;
        swr_ = makeResampler(inLayout, AV_SAMPLE_FMT_FLTP, inRate, s.channels, s.sampleRate, why);
        if (!swr_) {
            error = path + ": " + why;
            return false;
        }
        out_.setChannels(s.channels);
        path_ = path;
        inChannels_ = input.channels;
        outChannels_ = s.channels;
        open_ = true;
        return true;
    }

    ~M4aWriter() override
    {
        if (open_)
            close();
    }

    bool write(const float* const* channels, std::int64_t numFrames) override
    {
        if (!open_) {
            if (error_.empty())
                error_ = path_ + ": file is closed";
            return false;
        }
        // Input is fed in chunks of at most 8192 frames so every count fits the int that
        // swr_convert takes.
        constexpr int chunk = 8192;
        for (std::int64_t done = 0; done < numFrames;) {
            const int n = static_cast<int>(std::min<std::int64_t>(chunk, numFrames - done));
            inPtrs_.clear();
            for (int c = 0; c < inChannels_; ++c)
                inPtrs_.push_back(reinterpret_cast<const uint8_t*>(channels[c] + done));
            if (!resample(inPtrs_.data(), n))
                return fail();
            done += n;
        }
        return true;
    }

    bool close() override
    {
        // A second close, or one after a failed write, reports only whether any error was
        // recorded.
        if (!open_)
            return error_.empty();
        // Cleared first, so the destructor never runs this a second time even if a step below
        // fails.
        open_ = false;
        // Order matters: the resampler's tail goes to the encoder, the encoder flushes and writes
        // the index, and only a finished file is renamed into place.
        if (!resample(nullptr, 0) || !encoder_.finish(error_) || !part_.commit(error_)) {
            part_.discard();
            return false;
        }
        return true;
    }

    std::string error() const override { return error_; }

private:
    bool resample(const uint8_t** in, int n)
    {
        const int room = swr_get_out_samples(swr_.get(), n);
        if (room <= 0)
            return true;
        float** dst = out_.reserve(room);
        const int got = swr_convert(swr_.get(), reinterpret_cast<uint8_t**>(dst), room, in, n);
        if (got < 0) {
            error_ = path_ + ": resampling failed (" + avText(got) + ")";
            return false;
        }
        out_.commit(got);
        ptrs_.clear();
        for (std::size_t c = 0; c < static_cast<std::size_t>(outChannels_); ++c)
            ptrs_.push_back(out_.channel(c));
        // Everything resampled is handed to the encoder at once, whose FIFO keeps any part frame,
        // so out_ can be emptied after each call.
        const bool ok = encoder_.push(ptrs_.data(), out_.size(), error_);
        out_.clear();
        return ok;
    }

    bool fail()
    {
        // Once a write fails the writer stays closed: later writes fail and the destructor does
        // not try to finish a broken file.
        open_ = false;
        part_.discard();
        return false;
    }

    std::string path_;
    int inChannels_ = 0;
    int outChannels_ = 0;
    PartFile part_;
    AacEncoder encoder_;
    SwrPtr swr_;
    PlanarBuffer out_;
    std::vector<const uint8_t*> inPtrs_;
    std::vector<const float*> ptrs_;
    bool open_ = false;
    std::string error_;
};

class DecodingReader final : public graph::AudioFileReader
{
public:
    bool open(const std::string& path, double outputRate, std::string& error)
    {
        path_ = path;
        // A zero or negative rate means the source's own rate; no channel count is forced.
        if (!decoder_.open(path, static_cast<int>(std::lround(std::max(0.0, outputRate))), 0, error))
            return false;
        // An unknown length (-1) is reported as 0 to the graph.
        length_ = std::max<std::int64_t>(0, decoder_.declaredFrames());
        return true;
    }

    graph::AudioFileFormat format() const override
    {
        return {static_cast<double>(decoder_.outRate()), decoder_.outChannels()};
    }
    std::int64_t lengthFrames() const override { return length_; }

    bool seek(std::int64_t frame) override
    {
        if (frame < 0) {
            error_ = path_ + ": cannot seek to frame " + std::to_string(frame);
            return false;
        }
        if (!decoder_.seek(frame, error_))
            return false;
        // The decoder lands a little early; read discards frames until decoder_.position() reaches
        // this target.
        target_ = frame;
        return true;
    }

    std::int64_t read(float* const* channels, std::int64_t numFrames) override
    {
        std::int64_t done = 0;
        PlanarBuffer& buf = decoder_.buffer();
        while (done < numFrames) {
            // On an empty buffer another decode round is run, which may itself yield nothing while
            // the resampler fills, hence the loop.
            if (buf.size() == 0) {
                if (decoder_.ended())
                    break;
                if (!decoder_.decodeMore(error_))
                    return -1;
                continue;
            }
            if (target_ > decoder_.position()) { // skipping the preroll after a seek
                // Example: after seeking to 48,000 with the first decoded frame at 43,200, 4,800
                // frames are dropped before any reach the caller.
                decoder_.consumed(std::min(buf.size(), target_ - decoder_.position()));
                continue;
            }
            const std::int64_t n = std::min(buf.size(), numFrames - done);
            for (std::size_t c = 0; c < static_cast<std::size_t>(decoder_.outChannels()); ++c)
                std::memcpy(channels[c] + done, buf.channel(c), static_cast<std::size_t>(n) * sizeof(float));
            decoder_.consumed(n);
            done += n;
        }
        // Fewer than numFrames only at the end of the audio; -1 only on a failure, with the text
        // in error().
        return done;
    }

    std::string error() const override { return error_; }

private:
    std::string path_;
    Decoder decoder_;
    std::int64_t length_ = 0;
    std::int64_t target_ = 0;
    std::string error_;
};

} // namespace

bool convertToM4a(const std::string& inputPath, const std::string& outputPath, const M4aSettings& settings,
                  std::string& error, const ProgressFn& progress, const std::atomic<bool>* cancel)
{
    // Checked before the source is opened, so bad settings cost no file access and leave no
    // temporary file.
    if (!validSettings(settings, outputPath, error))
        return false;
    Decoder decoder;
    // The decoder resamples straight to the encoder's rate and channel count, so its output goes
    // to the encoder unchanged.
    if (!decoder.open(inputPath, settings.sampleRate, settings.channels, error))
        return false;
    PartFile part;
    AacEncoder encoder;
    if (!part.create(outputPath, error) || !encoder.open(part.path(), outputPath, settings, error))
        return false;

    const std::int64_t declared = decoder.declaredFrames();
    std::vector<const float*> planes(static_cast<std::size_t>(settings.channels));
    double reported = -1.0;
    PlanarBuffer& buf = decoder.buffer();
    // Each pass decodes one batch and hands it to the encoder whole, then empties the buffer, so
    // memory stays at about one batch.
    while (!decoder.ended()) {
        // Cancelling returns early; the PartFile destructor removes the temporary output.
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            error = inputPath + ": conversion cancelled";
            return false;
        }
        if (!decoder.decodeMore(error))
            return false;
        for (std::size_t c = 0; c < planes.size(); ++c)
            planes[c] = buf.channel(c);
        if (!encoder.push(planes.data(), buf.size(), error))
            return false;
        buf.clear();
        if (progress && declared > 0) {
            const double fraction =
                std::min(1.0, static_cast<double>(decoder.produced()) / static_cast<double>(declared));
            // Progress goes out in steps of at least one percent of the declared length, so a long
            // file makes about a hundred calls.
            if (fraction - reported >= 0.01) {
                reported = fraction;
                progress(fraction);
            }
        }
    }
    // A container that declares more audio than it holds was cut short (a copy or a write that stopped).
    const std::int64_t slack = std::max<std::int64_t>(4096, declared / 100);
    if (declared > 0 && decoder.produced() + slack < declared) {
        error = inputPath + ": file is truncated";
        return false;
    }
    if (!encoder.finish(error) || !part.commit(error))
        return false;
    // Callers always see a final 1.0, also when no length was declared and no progress went out.
    if (progress && reported < 1.0)
        progress(1.0);
    return true;
}

std::unique_ptr<graph::AudioFileWriter> createM4aWriter(const std::string& path,
                                                        const graph::AudioFileFormat& input,
                                                        const M4aSettings& settings, std::string& error)
{
    auto writer = std::make_unique<M4aWriter>();
    if (!writer->open(path, input, settings, error))
        return nullptr;
    return writer;
}

std::unique_ptr<graph::AudioFileReader> openDecoder(const std::string& path, double outputRate,
                                                    std::string& error)
{
    auto reader = std::make_unique<DecodingReader>();
    if (!reader->open(path, outputRate, error))
        return nullptr;
    return reader;
}

std::optional<std::string> titleTag(const std::string& path)
{
    int stream = -1;
    std::string error;
    // Only headers are read; a title lives there, so the slower stream probe is skipped.
    InputPtr input = openInput(path, false, stream, error);
    if (!input)
        return std::nullopt;
    const AVDictionaryEntry* entry = av_dict_get(input->metadata, "title", nullptr, 0);
    // Container-level metadata wins; the audio stream's own title is the fallback when the
    // container has none or an empty one.
    if (!entry || !entry->value || !*entry->value)
        entry = av_dict_get(input->streams[stream]->metadata, "title", nullptr, 0);
    if (!entry || !entry->value || !*entry->value)
        return std::nullopt;
    return std::string(entry->value);
}

std::optional<double> playableSeconds(const std::string& path, std::string& error)
{
    // Opened at the file's own rate, so the length is in source frames and the division gives
    // seconds.
    const auto reader = openDecoder(path, 0.0, error);
    if (!reader)
        return std::nullopt;
    const double rate = reader->format().sampleRate;
    // A file with no trustworthy length gives 0 seconds, not a failure.
    return rate > 0.0 ? static_cast<double>(reader->lengthFrames()) / rate : 0.0;
}

std::optional<double> containerDurationSeconds(const std::string& path, std::string& error)
{
    int stream = -1;
    // Probing every demuxer costs as much as reading the headers: an .m4a file is named for what it is.
    InputPtr input = openInput(path, false, stream, error, lowerExtension(path) == "m4a" ? "mov" : nullptr);
    if (!input)
        return std::nullopt;
    const AVStream* st = input->streams[stream];
    // The stream's duration is preferred, as in Decoder::declaredFrames; a bitrate guess is not
    // filtered out here.
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        return static_cast<double>(st->duration) * av_q2d(st->time_base);
    if (input->duration == AV_NOPTS_VALUE || input->duration <= 0) {
        // Containers without a duration in their headers: FFmpeg reads a little to estimate it.
        if (avformat_find_stream_info(input.get(), nullptr) < 0 || input->duration == AV_NOPTS_VALUE) {
            error = path + ": no duration";
            return std::nullopt;
        }
    }
    return static_cast<double>(input->duration) / AV_TIME_BASE;
}

namespace {

// BT.601 limited-range YUV to RGB for one pixel.
void yuvToRgb(int y, int u, int v, unsigned char* out)
{
    // Limited range puts black at Y 16 and neutral chroma at 128; the coefficients are the BT.601
    // ones scaled by 256, with 128 added to round before the shift.
    const int c = y - 16, d = u - 128, e = v - 128;
    const auto clamp = [](int x) { return static_cast<unsigned char>(std::clamp(x, 0, 255)); };
    // Example: Y 16 with neutral chroma gives black (0,0,0); Y 235 gives (298·219+128)>>8 = 255 on
    // each channel, white.
    out[0] = clamp((298 * c + 409 * e + 128) >> 8);
    out[1] = clamp((298 * c - 100 * d - 208 * e + 128) >> 8);
    out[2] = clamp((298 * c + 516 * d + 128) >> 8);
}

// Planar 8-bit YUV with any chroma subsampling, and NV12, are what video encoders write.
bool toRgb(const AVFrame& frame, VideoFrame& out, std::string& error)
{
    const auto format = static_cast<AVPixelFormat>(frame.format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    const bool nv12 = format == AV_PIX_FMT_NV12;
    // Accepts any three-component planar 8-bit YUV (4:2:0, 4:2:2, 4:4:4 and others); RGB,
    // alpha-carrying and deeper formats are refused.
    const bool planar = desc && (desc->flags & AV_PIX_FMT_FLAG_PLANAR) && desc->nb_components == 3 &&
                        !(desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->comp[0].depth == 8;
    if (!nv12 && !planar) {
        error = std::string("unsupported picture format ") + (desc ? desc->name : "?");
        return false;
    }
    // The shifts are log2 of the chroma subsampling: NV12 halves both ways, so 1 and 1.
    const int cw = nv12 ? 1 : desc->log2_chroma_w, ch = nv12 ? 1 : desc->log2_chroma_h;
    out.width = frame.width;
    out.height = frame.height;
    out.rgb.resize(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 3);
    for (int row = 0; row < frame.height; ++row) {
        const unsigned char* y = frame.data[0] + static_cast<std::ptrdiff_t>(row) * frame.linesize[0];
        // Example with 4:2:0: pixel at row 5, column 7 takes its chroma from row 2, column 3.
        const int crow = row >> ch;
        for (int col = 0; col < frame.width; ++col) {
            const int ccol = col >> cw;
            int u = 0, v = 0;
            if (nv12) {
                const unsigned char* uv =
                    frame.data[1] + static_cast<std::ptrdiff_t>(crow) * frame.linesize[1];
                // NV12 stores U and V interleaved in one plane, two bytes per chroma sample.
                u = uv[2 * ccol];
                v = uv[2 * ccol + 1];
            } else {
                u = frame.data[1][static_cast<std::ptrdiff_t>(crow) * frame.linesize[1] + ccol];
                v = frame.data[2][static_cast<std::ptrdiff_t>(crow) * frame.linesize[2] + ccol];
            }
            // The output is packed RGB, three bytes per pixel, rows with no padding.
            yuvToRgb(y[col], u, v,
                     out.rgb.data() + (static_cast<std::size_t>(row) * static_cast<std::size_t>(frame.width) +
                                       static_cast<std::size_t>(col)) *
                                          3);
        }
    }
    return true;
}

} // namespace

std::optional<VideoFrame> firstVideoFrame(const std::string& path, std::string& error)
{
    quietLibraries();
    int code = 0;
    // Any container is accepted, with no format hint, since video files come in many.
    InputPtr input = openChecked(path, nullptr, code, error);
    if (!input) {
        if (code < 0)
            error = openFailure(path, code);
        return std::nullopt;
    }
    AVFormatContext* raw = input.get();
    if (avformat_find_stream_info(raw, nullptr) < 0) {
        error = path + ": cannot read the streams";
        return std::nullopt;
    }
    const AVCodec* decoder = nullptr;
    // FFmpeg picks the stream it judges best and a decoder for it at once.
    const int stream = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder) {
        error = path + ": holds no video that can be decoded";
        return std::nullopt;
    }
    CodecPtr codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), raw->streams[stream]->codecpar) < 0 ||
        avcodec_open2(codec.get(), decoder, nullptr) < 0) {
        error = path + ": cannot open the video decoder";
        return std::nullopt;
    }
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    bool draining = false;
    // Asks for a frame first; on EAGAIN reads the next packet of the chosen stream, and at the end
    // of the file drains the decoder once before giving up.
    for (;;) {
        const int got = avcodec_receive_frame(codec.get(), frame.get());
        if (got == 0) {
            VideoFrame out;
            if (!toRgb(*frame, out, error)) {
                error = path + ": " + error;
                return std::nullopt;
            }
            return out;
        }
        // After draining, any answer but a frame means the file holds no decodable picture; other
        // errors end the search at once.
        if (got != AVERROR(EAGAIN) || draining) {
            error = path + ": no picture could be decoded";
            return std::nullopt;
        }
        int read = 0;
        while ((read = av_read_frame(raw, packet.get())) >= 0 && packet->stream_index != stream)
            av_packet_unref(packet.get());
        if (read < 0) {
            draining = true;
            avcodec_send_packet(codec.get(), nullptr);
            continue;
        }
        // Errors from sending are not checked here; a packet the decoder rejects shows up as no
        // frame on the next receive.
        avcodec_send_packet(codec.get(), packet.get());
        av_packet_unref(packet.get());
    }
}

} // namespace platform::audio
