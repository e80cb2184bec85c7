/*
 * Writes and reads 32-bit float WAV files for tests, behind the platform's AudioFileWriter and
 * AudioFileReader interfaces. Writer puts a 44-byte header with zero sizes at the start, appends
 * interleaved samples, and on close seeks back and rewrites that header with the frame count.
 * Reader walks the RIFF chunks to find the format and where the sample data starts, then reads
 * interleaved frames and splits them into per-channel buffers. createWriter and openReader return
 * null with a message in error when the format, the path or the file is refused.
 */
#include "tests/support/wav/wav_files.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace aur::test {

namespace {

using platform::graph::AudioFileFormat;

// Writes the value's raw bytes in the machine's byte order.
template <typename T> void put(std::ofstream& out, T value)
{
    out.write(reinterpret_cast<const char*>(&value), sizeof(T));
}

class Writer final : public platform::graph::AudioFileWriter
{
public:
    // The header goes out at once so samples start right after its 44 bytes; its sizes stay zero
    // until close rewrites it.
    Writer(const std::string& path, AudioFileFormat format) : out_(path, std::ios::binary), format_(format)
    {
        writeHeader();
    }
    bool ok() const { return out_.good(); }
    bool write(const float* const* channels, std::int64_t numFrames) override
    {
        if (closed_) {
            error_ = "file is closed";
            return false;
        }
        const auto nc = static_cast<std::size_t>(format_.channels);
        // Frame i of channel c lands at i*nc+c: 2 channels and 3 frames give L0 R0 L1 R1 L2 R2.
        interleaved_.resize(static_cast<std::size_t>(numFrames) * nc);
        for (std::size_t i = 0; i < static_cast<std::size_t>(numFrames); ++i)
            for (std::size_t c = 0; c < nc; ++c)
                interleaved_[i * nc + c] = channels[c][i];
        out_.write(reinterpret_cast<const char*>(interleaved_.data()),
                   static_cast<std::streamsize>(interleaved_.size() * sizeof(float)));
        frames_ += numFrames;
        if (!out_) {
            error_ = "write failed";
            return false;
        }
        return true;
    }
    bool close() override
    {
        if (closed_)
            return true;
        // Set first, so the destructor's call and any later write return early.
        closed_ = true;
        // The header is overwritten in place, now with sizes from frames_.
        out_.seekp(0);
        writeHeader();
        out_.close();
        return !out_.fail();
    }
    std::string error() const override { return error_; }
    ~Writer() override { close(); }

private:
    void writeHeader()
    {
        // 2 channels and 1000 frames give 8000 data bytes and a RIFF size of 36+8000 = 8036, the
        // file length less the first 8 bytes.
        const auto dataBytes = static_cast<std::uint32_t>(frames_ * format_.channels * 4);
        out_.write("RIFF", 4);
        put<std::uint32_t>(out_, 36 + dataBytes);
        out_.write("WAVEfmt ", 8);
        // fmt chunk of 16 bytes, format tag 3 (IEEE float), then the byte rate (48000 Hz stereo
        // gives 48000*2*4 = 384000), a block of channels*4 bytes and 32 bits per sample.
        put<std::uint32_t>(out_, 16);
        put<std::uint16_t>(out_, 3);
        put<std::uint16_t>(out_, static_cast<std::uint16_t>(format_.channels));
        put<std::uint32_t>(out_, static_cast<std::uint32_t>(format_.sampleRate));
        put<std::uint32_t>(out_, static_cast<std::uint32_t>(format_.sampleRate * format_.channels * 4));
        put<std::uint16_t>(out_, static_cast<std::uint16_t>(format_.channels * 4));
        put<std::uint16_t>(out_, 32);
        out_.write("data", 4);
        put<std::uint32_t>(out_, dataBytes);
    }
    std::ofstream out_;
    std::vector<float> interleaved_;
    AudioFileFormat format_;
    std::int64_t frames_ = 0;
    bool closed_ = false;
    std::string error_;
};

class Reader final : public platform::graph::AudioFileReader
{
public:
    // Walks the chunks: "fmt " (float, plain or extensible), then "data".
    bool open(const std::string& path, std::string& error)
    {
        in_.open(path, std::ios::binary);
        // The first 12 bytes hold "RIFF", the RIFF size and "WAVE".
        char riff[12];
        if (!in_.read(riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
            std::memcmp(riff + 8, "WAVE", 4) != 0) {
            error = "not a WAV file: " + path;
            return false;
        }
        bool haveFormat = false;
        char id[4];
        std::uint32_t size = 0;
        // Each chunk is a 4-byte id and a 4-byte size, then size bytes of content.
        while (in_.read(id, 4) && in_.read(reinterpret_cast<char*>(&size), 4)) {
            if (std::memcmp(id, "fmt ", 4) == 0) {
                std::vector<char> fmt(size);
                in_.read(fmt.data(), size);
                std::uint16_t tag, channels, bits;
                std::uint32_t rate;
                std::memcpy(&tag, fmt.data(), 2);
                std::memcpy(&channels, fmt.data() + 2, 2);
                std::memcpy(&rate, fmt.data() + 4, 4);
                std::memcpy(&bits, fmt.data() + 14, 2);
                // The size check keeps the copy inside the extensible format's longer chunk.
                if (tag == 0xFFFE && size >= 26)
                    std::memcpy(&tag, fmt.data() + 24, 2); // the sub-format's first two bytes
                if (tag != 3 || bits != 32 || channels == 0) {
                    error = "not a 32-bit float WAV file: " + path;
                    return false;
                }
                format_ = {static_cast<double>(rate), channels};
                haveFormat = true;
            } else if (std::memcmp(id, "data", 4) == 0 && haveFormat) {
                dataStart_ = in_.tellg();
                // Whole frames only: 8000 bytes of stereo float give 8000/(4*2) = 1000 frames, and
                // a trailing partial frame is dropped.
                length_ = size / (4 * format_.channels);
                return true;
            } else {
                // Chunks are padded to an even length, so a chunk of size 5 skips 6 bytes.
                in_.seekg(size + (size & 1u), std::ios::cur);
            }
        }
        error = "no audio data in " + path;
        return false;
    }
    AudioFileFormat format() const override { return format_; }
    std::int64_t lengthFrames() const override { return length_; }
    bool seek(std::int64_t frame) override
    {
        if (frame < 0 || frame > length_)
            return false;
        // Clears end-of-file or failure left by an earlier read, so the seek takes effect.
        in_.clear();
        in_.seekg(dataStart_ + static_cast<std::streamoff>(frame * format_.channels * 4));
        position_ = frame;
        return true;
    }
    std::int64_t read(float* const* channels, std::int64_t numFrames) override
    {
        // Clamped to the frames left, so at the end n is 0.
        const std::int64_t n = std::min(numFrames, length_ - position_);
        const auto nc = static_cast<std::size_t>(format_.channels);
        interleaved_.resize(static_cast<std::size_t>(n) * nc);
        if (!in_.read(reinterpret_cast<char*>(interleaved_.data()),
                      static_cast<std::streamsize>(interleaved_.size() * sizeof(float))))
            return -1;
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
            for (std::size_t c = 0; c < nc; ++c)
                channels[c][i] = interleaved_[i * nc + c];
        position_ += n;
        return n;
    }
    std::string error() const override { return "read failed"; }

private:
    std::ifstream in_;
    std::vector<float> interleaved_;
    AudioFileFormat format_;
    std::int64_t length_ = 0, position_ = 0;
    // The length of the plain header; open replaces it with the data chunk's real offset.
    std::streampos dataStart_ = 44;
};

} // namespace

std::unique_ptr<platform::graph::AudioFileWriter>
WavFiles::createWriter(const std::string& path, const AudioFileFormat& format, std::string& error)
{
    // Refused before any file is created.
    if (format.channels < 1 || format.sampleRate <= 0) {
        error = "bad format";
        return nullptr;
    }
    auto writer = std::make_unique<Writer>(path, format);
    // The constructor has already opened the path and written the header; a path that cannot be
    // opened leaves the stream failed.
    if (!writer->ok()) {
        error = "cannot create " + path;
        return nullptr;
    }
    return writer;
}

std::unique_ptr<platform::graph::AudioFileReader> WavFiles::openReader(const std::string& path,
                                                                       std::string& error)
{
    // open puts its own message in error on failure.
    auto reader = std::make_unique<Reader>();
    if (!reader->open(path, error))
        return nullptr;
    return reader;
}

} // namespace aur::test
