#pragma once

#include "platform/graph/audio_file.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::graph {

// Converts one audio file into another on a background thread. The output's container and codec follow its
// extension (the file factory decides); channels are kept; the sample rate is kept unless one is asked for.
class FormatConverter : public std::enable_shared_from_this<FormatConverter>
{
public:
    struct Options
    {
        std::string format = "m4a"; // the output extension expected
        double sampleRate = 0.0;    // 0: keep the input's
        int bitRate = 0;            // bits per second; 0: the encoder's default
        bool eraseFile = true;      // an existing output is replaced; otherwise it is an error
    };
    using Completion = std::function<void(std::optional<std::string> error)>;

    static std::shared_ptr<FormatConverter> make(std::string input, std::string output, Options options,
                                                 std::shared_ptr<AudioFileFactory> files);
    // main thread: starts; the completion runs once, on the converter's own thread
    void start(Completion completion);

private:
    FormatConverter(std::string input, std::string output, Options options,
                    std::shared_ptr<AudioFileFactory> files);
    std::optional<std::string> run();

    std::string input_, output_;
    Options options_;
    std::shared_ptr<AudioFileFactory> files_;
};

} // namespace platform::graph
