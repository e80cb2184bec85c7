/*
 * Converts an audio file into a new file with the same format, or at another sample rate by linear
 * interpolation, reading and writing blocks of 4096 frames on a detached thread. make() returns a
 * shared_ptr so that start() can keep the converter alive with shared_from_this() until run()
 * ends. The completion then gets run()'s error message, or nothing on success.
 */
#include "platform/graph/format_converter.h"

#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

namespace platform::graph {

namespace fs = std::filesystem;

std::shared_ptr<FormatConverter> FormatConverter::make(std::string input, std::string output, Options options,
                                                       std::shared_ptr<AudioFileFactory> files)
{
    return std::shared_ptr<FormatConverter>(
        new FormatConverter(std::move(input), std::move(output), std::move(options), std::move(files)));
}

FormatConverter::FormatConverter(std::string input, std::string output, Options options,
                                 std::shared_ptr<AudioFileFactory> files)
    : input_(std::move(input)), output_(std::move(output)), options_(std::move(options)),
      files_(std::move(files))
{
}

void FormatConverter::start(Completion completion)
{
    // The thread holds a reference to the converter, so the converter lives until run() returns;
    // the completion is called on this thread.
    std::thread([self = shared_from_this(), completion = std::move(completion)] {
        auto error = self->run();
        if (completion)
            completion(std::move(error));
    }).detach();
}

std::optional<std::string> FormatConverter::run()
{
    if (!files_)
        return "no audio file support";
    std::error_code ec;
    // An existing output is refused unless eraseFile is set, in which case it is removed before
    // the writer creates it.
    if (fs::exists(output_, ec)) {
        if (!options_.eraseFile)
            return "the output file exists: " + output_;
        fs::remove(output_, ec);
    }
    std::string error;
    auto reader = files_->openReader(input_, error);
    if (!reader)
        return error;
    const AudioFileFormat in = reader->format();
    AudioFileFormat out = in;
    // The output keeps the input's format, and its sample rate is replaced only when the option is
    // positive.
    if (options_.sampleRate > 0.0)
        out.sampleRate = options_.sampleRate;
    auto writer = files_->createWriter(output_, out, error);
    if (!writer)
        return error;

    constexpr std::int64_t kChunk = 4096;
    const auto channels = static_cast<std::size_t>(in.channels);
    std::vector<std::vector<float>> src(channels, std::vector<float>(kChunk));
    std::vector<std::vector<float>> dst(channels);
    std::vector<float*> srcPtr(channels);
    std::vector<const float*> dstPtr(channels);
    for (std::size_t c = 0; c < channels; ++c)
        srcPtr[c] = src[c].data();
    // Linear interpolation when the rate changes; `pos` is the read position in input frames.
    const double step = in.sampleRate / out.sampleRate;
    // step is input frames per output frame: 44100 to 48000 gives 0.91875, and equal rates skip
    // resampling.
    const bool resample = std::abs(step - 1.0) > 1e-12;
    // Each channel's final frame of the previous block, for outputs that fall between two blocks.
    std::vector<float> last(channels, 0.0f);
    double pos = 0.0;
    std::int64_t consumed = 0; // input frames before src[0]
    for (;;) {
        const std::int64_t got = reader->read(srcPtr.data(), kChunk);
        // A negative count is a read error; zero is the end of the input.
        if (got < 0)
            return reader->error();
        if (got == 0)
            break;
        std::int64_t frames = got;
        if (resample) {
            for (std::size_t c = 0; c < channels; ++c)
                dst[c].clear();
            // Input frame k (absolute) is last[] when k == consumed - 1, else src[k - consumed].
            while (pos < static_cast<double>(consumed + got - 1)) {
                // Only positions whose next frame k + 1 lies in this block are made. With
                // 4096-frame blocks the first stops before 4095, and the remaining positions wait
                // for the next block, where last[] is their a.
                const auto k = static_cast<std::int64_t>(std::floor(pos));
                const auto frac = static_cast<float>(pos - static_cast<double>(k));
                for (std::size_t c = 0; c < channels; ++c) {
                    const float a = k < consumed ? last[c] : src[c][static_cast<std::size_t>(k - consumed)];
                    const float b = src[c][static_cast<std::size_t>(k + 1 - consumed)];
                    dst[c].push_back(a + frac * (b - a));
                }
                pos += step;
            }
            for (std::size_t c = 0; c < channels; ++c) {
                last[c] = src[c][static_cast<std::size_t>(got - 1)];
                // Pointers are taken after the pushes, since push_back may have moved the data.
                dstPtr[c] = dst[c].data();
            }
            frames = static_cast<std::int64_t>(dst[0].size());
        } else {
            for (std::size_t c = 0; c < channels; ++c)
                dstPtr[c] = src[c].data();
        }
        // Advances the absolute index of the next block's first frame.
        consumed += got;
        if (frames > 0 && !writer->write(dstPtr.data(), frames))
            return writer->error();
    }
    // A failed close is returned as an error, like a failed write.
    if (!writer->close())
        return writer->error();
    return std::nullopt;
}

} // namespace platform::graph
