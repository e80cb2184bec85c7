// The listen_offline program as the benchmarks run it: WAV in, the engine's output out, a recording's path.
#include "platform/audio/codec_file_factory.h"
#include "tests/support/build_paths.h"
#include "tests/support/temp_home.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <complex>

#include <cmath>

namespace {

// Runs listen_offline with args and waits up to 60 s. It returns -1 on a timeout or abnormal exit,
// otherwise the exit code, and can also hand back the last line of trimmed standard output.
int runProgram(const QStringList& args, QString* lastLine = nullptr)
{
    QProcess process;
    process.start(testing_support::listenOfflineProgram(), args);
    if (!process.waitForFinished(60000))
        return -1;
    if (lastLine) {
        const QStringList lines =
            QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
        *lastLine = lines.last();
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Decodes a whole audio file into one float vector per channel, or an empty result if it cannot be
// opened.
std::vector<std::vector<float>> readAll(const QString& path)
{
    platform::audio::CodecFileFactory files;
    std::string error;
    auto reader = files.openReader(path.toStdString(), error);
    if (!reader)
        return {};
    const auto n = static_cast<std::size_t>(reader->lengthFrames());
    std::vector<std::vector<float>> out(static_cast<std::size_t>(reader->format().channels),
                                        std::vector<float>(n));
    std::vector<float*> ptrs;
    for (auto& ch : out)
        ptrs.push_back(ch.data());
    reader->read(ptrs.data(), static_cast<std::int64_t>(n));
    return out;
}

} // namespace

TEST(ListenOffline, CarriesTheInputWithTheGainsAndRecords)
{
    testing_support::TempHome home;
    const QString in = home.file(QStringLiteral("in.wav")), out = home.file(QStringLiteral("out.wav"));
    {
        platform::audio::CodecFileFactory files;
        std::string error;
        // A one-second mono input at 44100 Hz, so the output can be compared frame by frame.
        auto writer = files.createWriter(in.toStdString(), {44100.0, 1}, error);
        ASSERT_TRUE(writer) << error;
        std::vector<float> tone(44100);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.25f * static_cast<float>(std::sin(static_cast<double>(i) * 0.07));
        const float* channels[] = {tone.data()};
        ASSERT_TRUE(writer->write(channels, 44100) && writer->close());
    }
    // "1,2" gives the left channel gain 1 and the right gain 2, which the loop below checks.
    ASSERT_EQ(runProgram({QStringLiteral("--in"), in, QStringLiteral("--out"), out, QStringLiteral("--gain"),
                          QStringLiteral("1,2")}),
              0);
    const auto input = readAll(in), output = readAll(out);
    ASSERT_EQ(output.size(), 2u);
    ASSERT_EQ(output[0].size(), input[0].size());
    // The tone as the listening path's DC blocker (first order, 3 Hz) passes it, once it has settled: a
    // hair quieter and earlier.
    const std::complex<double> z1 = std::polar(1.0, -0.07);
    // The blocker's response at 0.07 rad per frame: its magnitude scales the expected tone and its
    // angle shifts it.
    const std::complex<double> h =
        (1.0 - z1) / (1.0 - std::exp(-2.0 * 3.14159265358979323846 * 3.0 / 44100) * z1);
    // Compared only from 22050 (half a second), when the blocker's start-up transient has died
    // away.
    for (std::size_t i = 22050; i < input[0].size(); ++i) {
        ASSERT_NEAR(output[0][i], 0.25 * std::abs(h) * std::sin(static_cast<double>(i) * 0.07 + std::arg(h)),
                    1e-5)
            << i;
        ASSERT_EQ(output[1][i], 2.0f * output[0][i]) << i;
    }

    QString path;
    // With --record 2 the program's last output line is the recording's path.
    ASSERT_EQ(runProgram({QStringLiteral("--in"), in, QStringLiteral("--out"), out, QStringLiteral("--space"),
                          QStringLiteral("room:5"), QStringLiteral("--record"), QStringLiteral("2")},
                         &path),
              0);
    EXPECT_TRUE(path.endsWith(QStringLiteral(".m4a")));
    std::string error;
    // The recording must last 2 s, within 0.05 s.
    EXPECT_NEAR(platform::audio::probeDurationSeconds(path.toStdString(), error).value_or(0), 2.0, 0.05);
}

TEST(ListenOffline, BadArgumentsGetTheUsageAndExitCodeTwo)
{
    // In turn: no arguments, no --out, a rejected --band entry, a single --gain value, an unknown
    // space and a --voice value that is not accepted. Each must exit with code 2.
    for (const QStringList& args :
         {QStringList{}, QStringList{QStringLiteral("--in"), QStringLiteral("a.wav")},
          QStringList{QStringLiteral("--in"), QStringLiteral("a.wav"), QStringLiteral("--out"),
                      QStringLiteral("b.wav"), QStringLiteral("--band"), QStringLiteral("7:100:1:3")},
          QStringList{QStringLiteral("--in"), QStringLiteral("a.wav"), QStringLiteral("--out"),
                      QStringLiteral("b.wav"), QStringLiteral("--gain"), QStringLiteral("2")},
          QStringList{QStringLiteral("--in"), QStringLiteral("a.wav"), QStringLiteral("--out"),
                      QStringLiteral("b.wav"), QStringLiteral("--space"), QStringLiteral("attic")},
          QStringList{QStringLiteral("--in"), QStringLiteral("a.wav"), QStringLiteral("--out"),
                      QStringLiteral("b.wav"), QStringLiteral("--voice"), QStringLiteral("maybe")}})
        EXPECT_EQ(runProgram(args), 2) << args.join(QLatin1Char(' ')).toStdString();
}
