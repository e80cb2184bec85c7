#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace testing_support {

// The value of frame i of a ramp of n frames: i / n, so each frame tells where it came from.
inline float ramp(long i, long n)
{
    return static_cast<float>(i) / static_cast<float>(n);
}

// A mono 32-bit float WAV of a ramp of frames frames.
bool writeRamp(const QString& path, double sampleRate, long frames);
// A mono M4A (AAC) at sampleRate holding a sine of frequencyHz at half scale (0 Hz: silence) for seconds.
bool writeM4aTone(const QString& path, double sampleRate, double frequencyHz, double seconds);

// A CAF of 32-bit float mono at 48 kHz holding 1024 frames: a 'desc' chunk claiming descSize bytes, then
// a 'data' chunk claiming dataSize (4 + 4096 is the truth; all ones is "to the end of the file").
QByteArray cafOf1024Frames(quint64 descSize = 32, quint64 dataSize = 4 + 4096);
// Writes bytes to path, failing the current test when it cannot.
void writeFile(const QString& path, const QByteArray& bytes);

// Recordings that cannot be played, made in folder under names a recording has: an empty .m4a, an .m4a cut
// before its index (as a recording whose saving was cut off), a CAF whose first chunk claims an absurd size,
// and a folder named as a recording. Fails the current test when one cannot be made.
struct BrokenRecording
{
    const char* what;
    QString path;
};
std::vector<BrokenRecording> plantBrokenRecordings(const QString& folder);

} // namespace testing_support
