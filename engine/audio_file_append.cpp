/*
 * Reads each source completely through the factory into one float vector per channel. It then
 * checks that the channel counts and rates agree, checks the name, and builds the path in the
 * private temporary folder. The join takes the first file's sample encoding and writes the first
 * file's frames followed by the second's. Any failure after the writer is made removes the partial
 * output.
 */
#include "engine/audio_file_append.h"

#include "platform/audio/sndfile_codec.h"
#include "platform/core/app_paths.h"
#include "platform/core/console.h"
#include "platform/core/safe_file_name.h"

#include <QFile>

#include <cmath>
#include <vector>

namespace OVBasePackage {

using platform::Console;
namespace graph = platform::graph;

namespace {

// One decoded file: its format, per-channel sample vectors sized from its reported length, and the
// number of frames actually read.
struct WholeFile
{
    graph::AudioFileFormat format;
    std::vector<std::vector<float>> channels;
    std::int64_t frames = 0;
};

// False also for a file without frames: there is nothing to join.
bool readWhole(graph::AudioFileFactory& files, const QString& path, WholeFile& out)
{
    std::string error;
    auto reader = files.openReader(path.toStdString(), error);
    // A file that cannot be opened or reports no frames yields false.
    if (!reader || reader->lengthFrames() <= 0)
        return false;
    out.format = reader->format();
    out.frames = reader->lengthFrames();
    out.channels.assign(static_cast<std::size_t>(out.format.channels),
                        std::vector<float>(static_cast<std::size_t>(out.frames)));
    std::vector<float*> pointers;
    for (auto& channel : out.channels)
        pointers.push_back(channel.data());
    std::int64_t done = 0;
    // Reads in chunks, advancing each channel pointer by done. A failed or empty read ends the
    // loop, and frames shrinks to what arrived: a length of 1000 read as 600 then 0 gives 600.
    while (done < out.frames) {
        std::vector<float*> at;
        for (float* p : pointers)
            at.push_back(p + done);
        const std::int64_t got = reader->read(at.data(), out.frames - done);
        if (got <= 0)
            break;
        done += got;
    }
    out.frames = done;
    return done > 0;
}

bool writeAll(graph::AudioFileWriter& writer, const WholeFile& file)
{
    std::vector<const float*> pointers;
    for (const auto& channel : file.channels)
        pointers.push_back(channel.data());
    // A file with no frames writes nothing and counts as success.
    return file.frames == 0 || writer.write(pointers.data(), file.frames);
}

} // namespace

QString appendAudioFiles(graph::AudioFileFactory& files, const QString& firstPath, const QString& secondPath,
                         const QString& fileName, QString& error)
{
    WholeFile first, second;
    // The second file is read only if the first succeeds.
    if (!readWhole(files, firstPath, first) || !readWhole(files, secondPath, second)) {
        Console::print(QStringLiteral("AppendIt: failed to read buffers"));
        error = QStringLiteral("AVAudioFile append process Error: Missing source or append buffer");
        return {};
    }
    // Rates are compared within 1e-9 rather than exactly.
    if (first.format.channels != second.format.channels ||
        std::abs(first.format.sampleRate - second.format.sampleRate) > 1e-9) {
        Console::print(QStringLiteral(
            "ERROR AVAudioFile.append: Couldn't match source file format with appended file format"));
        error = QStringLiteral(
            "AVAudioFile append process Error: Couldn't match source file format with appended file format");
        return {};
    }
    const QString name = fileName + QStringLiteral(".caf");
    // Both the bare name and the name with its extension must pass, so the extension cannot form
    // an unsafe name.
    if (!platform::SafeFileName::isSafeComponent(fileName) ||
        !platform::SafeFileName::isSafeComponent(name)) {
        error = QStringLiteral("\"%1\" is not one file name").arg(fileName);
        return {};
    }
    const std::optional<QString> folder = platform::AppPaths::temporary();
    if (!folder) {
        error = QStringLiteral("the private temporary folder was refused");
        return {};
    }
    const QString path = *folder + QLatin1Char('/') + name;
    // The joined file stores its samples as the first file does (16-bit stays 16-bit); a first file that is
    // no CAF or WAV (an M4A) has no such form to keep, and the join is written as float.
    std::string reason;
    const auto encoding = platform::audio::sndfileEncoding(firstPath.toStdString(), reason)
                              .value_or(platform::audio::SampleEncoding::Float32);
    // Cleared so that a failure text from createSndfileWriter is not mixed with the earlier one.
    reason.clear();
    // The output takes the first file's format, which the second matches after the check above.
    auto writer = platform::audio::createSndfileWriter(path.toStdString(), first.format, encoding, reason);
    if (!writer) {
        error = QString::fromStdString(reason);
        return {};
    }
    // A failed close counts as a failed write, so the output is discarded then too.
    if (!writeAll(*writer, first) || !writeAll(*writer, second) || !writer->close()) {
        error = QString::fromStdString(writer->error());
        Console::print(QStringLiteral("ERROR AVAudioFile: cannot writeFromBuffer Error: ") + error);
        // The writer is destroyed before its file is removed.
        writer.reset();
        QFile::remove(path);
        return {};
    }
    // The caller receives the path of a new file in the temporary folder.
    return path;
}

} // namespace OVBasePackage
