#include "tests/support/wav/wav_files.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace aur::test {

namespace {

using platform::graph::AudioFileFormat;

template <typename T> void put(std::ofstream& out, T value)
{
    out.write(reinterpret_cast<const char*>(&value), sizeof(T));
}

class Writer final : public platform::graph::AudioFileWriter
{
public:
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
        std::vector<float> frame(static_cast<std::size_t>(format_.channels));
        for (std::int64_t i = 0; i < numFrames; ++i) {
            for (int c = 0; c < format_.channels; ++c)
                frame[static_cast<std::size_t>(c)] = channels[c][i];
            out_.write(reinterpret_cast<const char*>(frame.data()),
                       static_cast<std::streamsize>(frame.size() * sizeof(float)));
        }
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
        closed_ = true;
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
        const auto dataBytes = static_cast<std::uint32_t>(frames_ * format_.channels * 4);
        out_.write("RIFF", 4);
        put<std::uint32_t>(out_, 36 + dataBytes);
        out_.write("WAVEfmt ", 8);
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
    AudioFileFormat format_;
    std::int64_t frames_ = 0;
    bool closed_ = false;
    std::string error_;
};

class Reader final : public platform::graph::AudioFileReader
{
public:
    bool open(const std::string& path, std::string& error)
    {
        in_.open(path, std::ios::binary);
        char header[44];
        if (!in_.read(header, 44) || std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) {
            error = "not a WAV file: " + path;
            return false;
        }
        std::uint16_t tag, channels;
        std::uint32_t rate, bytes;
        std::memcpy(&tag, header + 20, 2);
        std::memcpy(&channels, header + 22, 2);
        std::memcpy(&rate, header + 24, 4);
        std::memcpy(&bytes, header + 40, 4);
        if (tag != 3 || channels == 0) {
            error = "not a float WAV file: " + path;
            return false;
        }
        format_ = {static_cast<double>(rate), channels};
        length_ = bytes / (4 * channels);
        return true;
    }
    AudioFileFormat format() const override { return format_; }
    std::int64_t lengthFrames() const override { return length_; }
    bool seek(std::int64_t frame) override
    {
        if (frame < 0 || frame > length_)
            return false;
        in_.clear();
        in_.seekg(44 + frame * format_.channels * 4);
        position_ = frame;
        return true;
    }
    std::int64_t read(float* const* channels, std::int64_t numFrames) override
    {
        const std::int64_t n = std::min(numFrames, length_ - position_);
        std::vector<float> frame(static_cast<std::size_t>(format_.channels));
        for (std::int64_t i = 0; i < n; ++i) {
            if (!in_.read(reinterpret_cast<char*>(frame.data()),
                          static_cast<std::streamsize>(frame.size() * sizeof(float))))
                return -1;
            for (int c = 0; c < format_.channels; ++c)
                channels[c][i] = frame[static_cast<std::size_t>(c)];
        }
        position_ += n;
        return n;
    }
    std::string error() const override { return "read failed"; }

private:
    std::ifstream in_;
    AudioFileFormat format_;
    std::int64_t length_ = 0, position_ = 0;
};

} // namespace

std::unique_ptr<platform::graph::AudioFileWriter> WavFiles::createWriter(const std::string& path,
                                                                         const AudioFileFormat& format,
                                                                         std::string& error)
{
    if (format.channels < 1 || format.sampleRate <= 0) {
        error = "bad format";
        return nullptr;
    }
    auto writer = std::make_unique<Writer>(path, format);
    if (!writer->ok()) {
        error = "cannot create " + path;
        return nullptr;
    }
    return writer;
}

std::unique_ptr<platform::graph::AudioFileReader> WavFiles::openReader(const std::string& path, std::string& error)
{
    auto reader = std::make_unique<Reader>();
    if (!reader->open(path, error))
        return nullptr;
    return reader;
}

} // namespace aur::test
