// The one adapter of libsndfile: CAF and WAV reading, writing and duration probes.
#include "platform/audio/sndfile_codec.h"

#include "platform/audio/file_checks.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <vector>

namespace platform::audio {

namespace {

int containerFormat(const std::string& path)
{
    const std::string ext = lowerExtension(path);
    if (ext == "caf")
        return SF_FORMAT_CAF;
    if (ext == "wav")
        return SF_FORMAT_WAV;
    return 0;
}

// libsndfile says "Format not recognised." for everything it cannot open; tell the usual causes apart.
std::string openFailure(const std::string& path, SNDFILE* file)
{
    if (const auto problem = fileProblem(path))
        return path + ": " + *problem;
    const int code = sf_error(file);
    if (code == SF_ERR_UNRECOGNISED_FORMAT)
        return path + ": not an audio file";
    if (code == SF_ERR_MALFORMED_FILE)
        return path + ": file is damaged or truncated";
    return path + ": cannot open (" + sf_strerror(file) + ")";
}

// Frames between planar channels and libsndfile's interleaved buffer. Stereo, the common case, has its own
// loop so that it vectorises.
void interleave(const float* const* channels, std::size_t nch, std::int64_t from, std::int64_t n, float* out)
{
    const auto count = static_cast<std::size_t>(n);
    if (nch == 2) {
        const float* l = channels[0] + from;
        const float* r = channels[1] + from;
        for (std::size_t i = 0; i < count; ++i) {
            out[2 * i] = l[i];
            out[2 * i + 1] = r[i];
        }
        return;
    }
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t c = 0; c < nch; ++c)
            out[i * nch + c] = channels[c][from + static_cast<std::int64_t>(i)];
}

void deinterleave(const float* in, std::size_t nch, std::int64_t n, float* const* channels, std::int64_t to)
{
    const auto count = static_cast<std::size_t>(n);
    if (nch == 2) {
        float* l = channels[0] + to;
        float* r = channels[1] + to;
        for (std::size_t i = 0; i < count; ++i) {
            l[i] = in[2 * i];
            r[i] = in[2 * i + 1];
        }
        return;
    }
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t c = 0; c < nch; ++c)
            channels[c][to + static_cast<std::int64_t>(i)] = in[i * nch + c];
}

struct SndfileCloser
{
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

// Opens for reading. A WAV file cut short is read up to where it ends (libsndfile trusts the file's size over
// the header); a CAF file shorter than its header says is refused by libsndfile as malformed (the writers
// below keep a CAF header up to date, so a CAF cut while being written reads up to its last block).
int subtypeOf(SampleEncoding encoding)
{
    switch (encoding) {
    case SampleEncoding::Float32:
        return SF_FORMAT_FLOAT;
    case SampleEncoding::Pcm16:
        return SF_FORMAT_PCM_16;
    case SampleEncoding::Pcm24:
        return SF_FORMAT_PCM_24;
    case SampleEncoding::Pcm32:
        return SF_FORMAT_PCM_32;
    case SampleEncoding::Float64:
        return SF_FORMAT_DOUBLE;
    }
    return SF_FORMAT_FLOAT;
}

SndfilePtr openForReading(const std::string& path, SF_INFO& info, std::string& error)
{
    info = SF_INFO{};
    std::string problem;
    const int fd = openRegularForReading(path, problem);
    if (fd < 0) {
        error = path + ": " + problem;
        return nullptr;
    }
    // The library opens the file it was checked as: the descriptor's own entry, not the name again.
    const std::string opened = "/proc/self/fd/" + std::to_string(fd);
    SNDFILE* raw = sf_open(opened.c_str(), SFM_READ, &info);
    ::close(fd);
    if (!raw) {
        error = openFailure(path, nullptr);
        return nullptr;
    }
    SndfilePtr file(raw);
    if (info.channels <= 0 || info.samplerate <= 0) {
        error = path + ": not an audio file";
        return nullptr;
    }
    return file;
}

class SndfileWriter final : public graph::AudioFileWriter
{
public:
    SndfileWriter(SndfilePtr file, std::string path, int channels)
        : file_(std::move(file)), path_(std::move(path)), channels_(channels)
    {
    }
    ~SndfileWriter() override { close(); }

    bool write(const float* const* channels, std::int64_t numFrames) override
    {
        if (!file_) {
            error_ = path_ + ": file is closed";
            return false;
        }
        constexpr std::int64_t chunk = 4096;
        const auto nch = static_cast<std::size_t>(channels_);
        buffer_.resize(static_cast<std::size_t>(chunk) * nch);
        for (std::int64_t done = 0; done < numFrames;) {
            const std::int64_t n = std::min(chunk, numFrames - done);
            interleave(channels, nch, done, n, buffer_.data());
            errno = 0;
            if (sf_writef_float(file_.get(), buffer_.data(), n) != n) {
                // The library keeps the system's reason only as text; errno still holds it.
                outOfSpace_ = errno == ENOSPC || errno == EDQUOT || errno == EFBIG;
                error_ = path_ + ": write failed (" + sf_strerror(file_.get()) + ")";
                return false;
            }
            done += n;
        }
        return true;
    }

    bool close() override
    {
        if (!file_)
            return error_.empty();
        const int code = sf_close(file_.release());
        if (code != 0) {
            error_ = path_ + ": cannot finish the file (" + sf_error_number(code) + ")";
            return false;
        }
        return error_.empty();
    }

    std::string error() const override { return error_; }
    bool outOfSpace() const override { return outOfSpace_; }

private:
    SndfilePtr file_;
    std::string path_;
    int channels_;
    std::vector<float> buffer_;
    std::string error_;
    bool outOfSpace_ = false;
};

class SndfileReader final : public graph::AudioFileReader
{
public:
    SndfileReader(SndfilePtr file, std::string path, const SF_INFO& info)
        : file_(std::move(file)), path_(std::move(path)), info_(info)
    {
    }

    graph::AudioFileFormat format() const override
    {
        return {static_cast<double>(info_.samplerate), info_.channels};
    }
    std::int64_t lengthFrames() const override { return info_.frames; }

    bool seek(std::int64_t frame) override
    {
        if (frame < 0 || frame > info_.frames || sf_seek(file_.get(), frame, SEEK_SET) < 0) {
            error_ = path_ + ": cannot seek to frame " + std::to_string(frame);
            return false;
        }
        return true;
    }

    std::int64_t read(float* const* channels, std::int64_t numFrames) override
    {
        constexpr std::int64_t chunk = 4096;
        const auto nch = static_cast<std::size_t>(info_.channels);
        buffer_.resize(static_cast<std::size_t>(chunk) * nch);
        std::int64_t done = 0;
        while (done < numFrames) {
            const sf_count_t got =
                sf_readf_float(file_.get(), buffer_.data(), std::min(chunk, numFrames - done));
            if (got <= 0) {
                if (sf_error(file_.get()) != SF_ERR_NO_ERROR) {
                    error_ = path_ + ": read failed (" + sf_strerror(file_.get()) + ")";
                    return -1;
                }
                break;
            }
            deinterleave(buffer_.data(), nch, got, channels, done);
            done += got;
        }
        return done;
    }

    std::string error() const override { return error_; }

private:
    SndfilePtr file_;
    std::string path_;
    SF_INFO info_;
    std::vector<float> buffer_;
    std::string error_;
};

} // namespace

std::optional<SampleEncoding> sndfileEncoding(const std::string& path, std::string& error)
{
    SF_INFO info{};
    if (!openForReading(path, info, error))
        return std::nullopt;
    for (const SampleEncoding encoding :
         {SampleEncoding::Float32, SampleEncoding::Pcm16, SampleEncoding::Pcm24, SampleEncoding::Pcm32,
          SampleEncoding::Float64})
        if ((info.format & SF_FORMAT_SUBMASK) == subtypeOf(encoding))
            return encoding;
    error = path + ": stores its samples in a form this app does not write";
    return std::nullopt;
}

bool isSndfileContainer(const std::string& path)
{
    return containerFormat(path) != 0;
}

std::unique_ptr<graph::AudioFileWriter> createSndfileWriter(const std::string& path,
                                                            const graph::AudioFileFormat& format,
                                                            SampleEncoding encoding, std::string& error,
                                                            const std::string& creator)
{
    const int container = containerFormat(path);
    if (container == 0) {
        error = path + ": not a CAF or WAV file name";
        return nullptr;
    }
    const double rate = format.sampleRate;
    if (format.channels < 1 || format.channels > 64 || !(rate >= 1.0 && rate <= 1e6)) {
        error = path + ": unsupported format (" + std::to_string(format.channels) + " channels, " +
                std::to_string(rate) + " Hz)";
        return nullptr;
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate + 0.5);
    info.channels = format.channels;
    info.format = container | subtypeOf(encoding);
    SNDFILE* raw = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!raw) {
        error = path + ": cannot create file (" + sf_strerror(nullptr) + ")";
        return nullptr;
    }
    if (!creator.empty() && sf_set_string(raw, SF_STR_SOFTWARE, creator.c_str()) != 0) {
        error = path + ": cannot write the file's information (" + sf_strerror(raw) + ")";
        sf_close(raw);
        ::unlink(path.c_str());
        return nullptr;
    }
    sf_command(raw, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // libsndfile writes a CAF's data size only when the file is finished; until then the size says 0, and
    // it refuses the "unknown" size -1: a recording cut by a crash would lose all its audio. Keeping the
    // header up to date after every write leaves a readable file at any moment, at the cost of one small
    // header write per block. A WAV file cut short is read up to its end anyway.
    if (container == SF_FORMAT_CAF)
        sf_command(raw, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    return std::make_unique<SndfileWriter>(SndfilePtr(raw), path, format.channels);
}

std::unique_ptr<graph::AudioFileReader> openSndfileReader(const std::string& path, std::string& error)
{
    SF_INFO info{};
    SndfilePtr file = openForReading(path, info, error);
    if (!file)
        return nullptr;
    return std::make_unique<SndfileReader>(std::move(file), path, info);
}

std::optional<double> sndfileDurationSeconds(const std::string& path, std::string& error)
{
    SF_INFO info{};
    if (!openForReading(path, info, error))
        return std::nullopt;
    return static_cast<double>(info.frames) / info.samplerate;
}

} // namespace platform::audio
