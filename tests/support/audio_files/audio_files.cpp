/*
 * Makes audio files for tests: a ramp written through the codec file factory, an AAC tone through
 * the M4A writer, a CAF byte image assembled by hand, and a folder of recordings that cannot be
 * played. Both writers feed writeAll one mono buffer in a single write and then close.
 * plantBrokenRecordings builds its files from writeM4aTone, cafOf1024Frames and writeFile, and
 * reports trouble through gtest failures rather than a return value.
 */
#include "tests/support/audio_files/audio_files.h"

#include "platform/audio/codec_file_factory.h"
#include "platform/audio/m4a_codec.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

namespace testing_support {

namespace {

// The whole vector goes in as the one channel of a single write; because of &&, close runs only
// when the write succeeded, and the result is true only if both did.
bool writeAll(platform::graph::AudioFileWriter& writer, const std::vector<float>& samples)
{
    const float* channel = samples.data();
    return writer.write(&channel, static_cast<std::int64_t>(samples.size())) && writer.close();
}

} // namespace

bool writeRamp(const QString& path, double sampleRate, long frames)
{
    platform::audio::CodecFileFactory files;
    std::string error;
    auto writer = files.createWriter(path.toStdString(), {sampleRate, 1}, error);
    if (!writer)
        return false;
    // With frames = 4 the samples are 0, 0.25, 0.5, 0.75; with 0 frames the vector is empty and
    // zero frames are written.
    std::vector<float> samples(static_cast<std::size_t>(frames));
    for (long i = 0; i < frames; ++i)
        samples[static_cast<std::size_t>(i)] = ramp(i, frames);
    return writeAll(*writer, samples);
}

bool writeM4aTone(const QString& path, double sampleRate, double frequencyHz, double seconds)
{
    platform::audio::M4aSettings settings;
    settings.sampleRate = static_cast<int>(sampleRate);
    settings.channels = 1;
    std::string error;
    auto writer = platform::audio::createM4aWriter(path.toStdString(), {sampleRate, 1}, settings, error);
    if (!writer)
        return false;
    // The length is rounded to whole frames: 2.0 s at 48000 Hz gives 96000 samples.
    std::vector<float> samples(static_cast<std::size_t>(std::llround(seconds * sampleRate)));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * frequencyHz *
                                                        static_cast<double>(i) / sampleRate));
    return writeAll(*writer, samples);
}

namespace {

QByteArray bigEndian64(quint64 value)
{
    QByteArray bytes(8, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

} // namespace

QByteArray cafOf1024Frames(quint64 descSize, quint64 dataSize)
{
    // Every chunk that follows is a four-letter type plus a big-endian 64-bit size.
    QByteArray bytes("caff\x00\x01\x00\x00", 8);
    bytes += "desc" + bigEndian64(descSize);
    QByteArray desc(32, '\0');
    const double rate = 48000.0;
    quint64 rateBits = 0;
    // The double's bits are copied into an integer so that qToBigEndian can byte-swap them as the
    // first 8 bytes of desc.
    std::memcpy(&rateBits, &rate, sizeof rate);
    qToBigEndian(rateBits, desc.data());
    desc.replace(8, 4, "lpcm");
    qToBigEndian<quint32>(1 | 2, desc.data() + 12); // float, little-endian
    qToBigEndian<quint32>(4, desc.data() + 16);     // bytes per packet
    qToBigEndian<quint32>(1, desc.data() + 20);     // frames per packet
    qToBigEndian<quint32>(1, desc.data() + 24);     // channels
    qToBigEndian<quint32>(32, desc.data() + 28);    // bits
    bytes += desc;
    // After the 4 zero bytes come 4096 bytes: 1024 frames of 4 bytes each, which the default
    // dataSize of 4 + 4096 matches exactly.
    bytes += "data" + bigEndian64(dataSize) + QByteArray(4, '\0') + QByteArray(4096, '\x10');
    return bytes;
}

namespace {

} // namespace

// ASSERT_* inside a void function returns only from this function, so the caller keeps going after
// a failed write.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

std::vector<BrokenRecording> plantBrokenRecordings(const QString& folder)
{
    const QDir dir(folder);
    std::vector<BrokenRecording> planted{
        {"an empty recording", dir.filePath(QStringLiteral("Empty.m4a"))},
        {"a recording cut before its index", dir.filePath(QStringLiteral("Cut.m4a"))},
        {"a CAF whose first chunk claims 2^63 bytes", dir.filePath(QStringLiteral("Huge chunk.caf"))},
        {"a folder named as a recording", dir.filePath(QStringLiteral("Folder.m4a"))},
    };
    writeFile(planted[0].path, {});
    // The index (moov) of a recording is written last: half the file has none.
    const QString whole = dir.filePath(QStringLiteral(".whole.m4a"));
    EXPECT_TRUE(writeM4aTone(whole, 48000.0, 440.0, 2.0));
    QFile tone(whole);
    EXPECT_TRUE(tone.open(QIODevice::ReadOnly));
    const QByteArray bytes = tone.readAll();
    // If the index sat in the first half, the cut file would still have it and would not be the
    // broken case.
    EXPECT_FALSE(bytes.contains("moov") && bytes.indexOf("moov") < bytes.size() / 2)
        << "the index comes first";
    writeFile(planted[1].path, bytes.left(bytes.size() / 2));
    tone.close();
    QFile::remove(whole);
    writeFile(planted[2].path, cafOf1024Frames(0x7fffffffffffffffULL));
    // mkpath makes a directory at a path ending in .m4a.
    EXPECT_TRUE(dir.mkpath(planted[3].path));
    return planted;
}

} // namespace testing_support
