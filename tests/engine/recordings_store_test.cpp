// The recordings store over a real documents folder with real audio files.
#include "engine/ov_audio_engine.h"
#include "engine/recordings_manager.h"
#include "platform/audio/codec_file_factory.h"
#include "platform/audio/fake_audio_session.h"
#include "platform/audio/m4a_codec.h"
#include "platform/audio/offline_device.h"
#include "platform/core/app_paths.h"
#include "platform/core/main_queue.h"
#include "tests/support/audio_files/audio_files.h"
#include "tests/support/console_capture.h"
#include "tests/support/event_wait/event_wait.h"
#include "tests/support/planted_files.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

using namespace Aurivander;
using platform::AppPaths;

namespace {

class RecordingsStore : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The shared engine as the composition root makes it, over fake edges.
        OVAudioEngine::setSharedParts({std::make_shared<platform::audio::OfflineDevice>(),
                                       std::make_shared<platform::audio::FakeAudioSession>(),
                                       {},
                                       {},
                                       {}});
    }
    static QString path(const QString& name) { return AppPaths::documents() + QLatin1Char('/') + name; }
    // The date the store gives a file: its creation where the file system keeps it.
    static QDateTime dated(const QString& file)
    {
        const QFileInfo info(file);
        return info.birthTime().isValid() ? info.birthTime() : info.lastModified();
    }
    // Files made in a row can share a date (the file system's clock is coarse): waits until a file made
    // now, beside the documents folder, is dated after the recording `name`.
    static bool fileClockPassed(const QString& name)
    {
        const QString probe = AppPaths::documents() + QStringLiteral("/../clock-probe");
        const QDateTime after = dated(path(name));
        return testing_support::waitWithoutEvents([&] {
            QFile::remove(probe);
            QFile file(probe);
            return file.open(QIODevice::WriteOnly) && dated(probe) > after;
        });
    }
    static void writeBytes(const QString& name, qint64 size)
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(static_cast<qsizetype>(size), '\0'));
    }
    // A real recording of `seconds` of a tone, written by the codecs (CAF or M4A by its extension).
    static void writeAudio(const QString& name, double seconds)
    {
        platform::audio::CodecFileFactory files;
        std::string error;
        auto writer = files.createWriter(path(name).toStdString(), {48000.0, 2}, error);
        ASSERT_TRUE(writer) << error;
        std::vector<float> tone(static_cast<std::size_t>(seconds * 48000.0));
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.3f * static_cast<float>(std::sin(static_cast<double>(i) * 0.05));
        const float* channels[] = {tone.data(), tone.data()};
        ASSERT_TRUE(writer->write(channels, static_cast<std::int64_t>(tone.size())));
        ASSERT_TRUE(writer->close()) << writer->error();
    }
    static QStringList names(const QList<Recording>& list)
    {
        QStringList out;
        for (const auto& r : list)
            out.append(QFileInfo(r.url).fileName());
        return out;
    }

    testing_support::TempHome home;
    testing_support::ConsoleCapture console;
};

} // namespace

TEST_F(RecordingsStore, OnlyM4aAndCafFilesAreRecordings)
{
    EXPECT_TRUE(RecordingsManager::shared().recordings().isEmpty());
    QDir(AppPaths::documents()).mkpath(QStringLiteral("presets"));
    QDir(AppPaths::documents()).mkpath(QStringLiteral("recordings"));
    EXPECT_TRUE(RecordingsManager::shared().recordings().isEmpty());
    for (const char* name : {"a.M4A", "b.wav", "c.mp3", "d.caf", "e.m4a.txt"})
        writeBytes(QString::fromLatin1(name), 10);
    EXPECT_EQ(names(RecordingsManager::shared().recordings()), QStringList{QStringLiteral("d.caf")});
}

// Only regular files are recordings: a folder or a FIFO named like one is passed over (the FIFO without
// blocking), and a file whose name is not valid UTF-8 (Latin-1 "café.m4a") is left exactly as it is, under
// its own bytes, and not listed; every listed name can be opened.
TEST_F(RecordingsStore, OnlyRegularFilesAreListedAndEveryNameCanBeOpened)
{
    writeAudio(QStringLiteral("good.caf"), 0.5);
    QDir(AppPaths::documents()).mkpath(QStringLiteral("dir.m4a"));
    testing_support::plantFifo(path(QStringLiteral("x.m4a")));
    const QByteArray badName = QFile::encodeName(AppPaths::documents()) + "/caf\xe9.m4a";
    ASSERT_TRUE(QFile::copy(path(QStringLiteral("good.caf")), path(QStringLiteral("copy.caf"))));
    const QByteArray content = [&] {
        QFile file(path(QStringLiteral("copy.caf")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_EQ(::rename(QFile::encodeName(path(QStringLiteral("copy.caf"))).constData(), badName.constData()),
              0);

    for (int listing = 0; listing < 2; ++listing) {
        auto list = RecordingsManager::shared().recordings();
        EXPECT_EQ(names(list), QStringList{QStringLiteral("good.caf")});
        for (const Recording& recording : list) {
            SCOPED_TRACE(recording.url.toStdString());
            EXPECT_TRUE(QFile(recording.url).open(QIODevice::ReadOnly));
            EXPECT_NEAR(recording.duration, 0.5, 1e-3);
        }
    }
    const int fd = ::open(badName.constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << "still under its own bytes";
    QFile same;
    ASSERT_TRUE(same.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    EXPECT_EQ(same.readAll(), content);
}

// The converting flag over a real running conversion is tested with the recording engine (conversions_test).
TEST_F(RecordingsStore, NewestFirstWithSizesAndDurations)
{
    writeAudio(QStringLiteral("2025-03-14.m4a"), 1.5);
    ASSERT_TRUE(fileClockPassed(QStringLiteral("2025-03-14.m4a")));
    writeAudio(QStringLiteral("2025-03-14_1.caf"), 0.75);
    ASSERT_TRUE(fileClockPassed(QStringLiteral("2025-03-14_1.caf")));
    writeBytes(QStringLiteral("2025-03-14_2.m4a"), 5242880); // not audio: no duration

    const auto list = RecordingsManager::shared().recordings();
    ASSERT_EQ(names(list),
              (QStringList{QStringLiteral("2025-03-14_2.m4a"), QStringLiteral("2025-03-14_1.caf"),
                           QStringLiteral("2025-03-14.m4a")}));
    for (const auto& recording : list)
        EXPECT_FALSE(recording.isConverting);
    EXPECT_DOUBLE_EQ(list[0].size, 5.0);
    EXPECT_EQ(list[0].duration, Recording::kUnplayable);
    EXPECT_NEAR(list[1].duration, 0.75, 1e-3);
    EXPECT_NEAR(list[2].duration, 1.5, 0.05);
    EXPECT_EQ(list[2].durationString(), QStringLiteral("00:01"));
    EXPECT_GT(list[2].size, 0.0);
    EXPECT_TRUE(console.printed().contains(QStringLiteral("Comparing:  2025-03-14.m4a []")));
}

// A documents folder that exists but cannot be listed: the reason is printed and the list is empty.
TEST_F(RecordingsStore, AnUnreadableDocumentsFolderIsReported)
{
    const QString documents = AppPaths::documents();
    writeAudio(QStringLiteral("kept.caf"), 0.1);
    const QString aside = home.file(QStringLiteral("aside"));
    struct Case
    {
        const char* what;
        std::function<bool()> make; // false: this case cannot be made here
        std::function<void()> undo;
        const char* reason;
    };
    const Case cases[] = {
        {"a link to itself",
         [&] { return QDir().rename(documents, aside) && QFile::link(documents, documents); },
         [&] {
             QFile::remove(documents);
             QDir().rename(aside, documents);
         },
         "Too many levels of symbolic links"},
        {"no permission to read",
         [&] {
             QFile::setPermissions(documents, QFileDevice::WriteOwner | QFileDevice::ExeOwner);
             return geteuid() != 0; // the superuser reads it anyway
         },
         [&] {
             QFile::setPermissions(documents,
                                   QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
         },
         "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        console.clear();
        const bool made = c.make();
        const auto list = made ? RecordingsManager::shared().recordings() : QList<Recording>{};
        c.undo();
        if (!made)
            continue;
        EXPECT_TRUE(list.isEmpty());
        EXPECT_TRUE(console.printed().contains(QStringLiteral("Error while enumerating files ") + documents +
                                               QStringLiteral(": ") + QLatin1String(c.reason)))
            << console.printed().join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_EQ(names(RecordingsManager::shared().recordings()), QStringList{QStringLiteral("kept.caf")});
}

// Dated by creation where the file system keeps it: a later change to an old file does not move it up.
TEST_F(RecordingsStore, ARecordingIsDatedByItsCreation)
{
    writeBytes(QStringLiteral("old.caf"), 10);
    ASSERT_TRUE(fileClockPassed(QStringLiteral("old.caf")));
    writeBytes(QStringLiteral("new.caf"), 10);
    if (!QFileInfo(path(QStringLiteral("old.caf"))).birthTime().isValid())
        GTEST_SKIP() << "this file system keeps no creation time";
    QFile old(path(QStringLiteral("old.caf")));
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addDays(1), QFileDevice::FileModificationTime));
    old.close();
    EXPECT_EQ(names(RecordingsManager::shared().recordings()),
              (QStringList{QStringLiteral("new.caf"), QStringLiteral("old.caf")}));
}

// Each file's duration is read once for as long as the file stays as it is: listing again reads nothing, a
// renamed file keeps its duration, a file written anew is read again. The listing that reads nothing asks for
// what it lacks, in the order of its rows.
TEST_F(RecordingsStore, DurationsAreReadOncePerFileState)
{
    auto durations = std::make_shared<RecordingDurations>();
    const RecordingsManager store(nullptr, durations);
    writeAudio(QStringLiteral("a.caf"), 0.5);
    ASSERT_TRUE(fileClockPassed(QStringLiteral("a.caf")));
    writeAudio(QStringLiteral("b.caf"), 0.25);

    std::vector<DurationReader::Request> unread;
    auto list = store.recordings(unread);
    ASSERT_EQ(names(list), (QStringList{QStringLiteral("b.caf"), QStringLiteral("a.caf")}));
    ASSERT_EQ(unread.size(), 2u);
    for (std::size_t row = 0; row < unread.size(); ++row) {
        EXPECT_EQ(unread[row].url, list[static_cast<qsizetype>(row)].url);
        EXPECT_EQ(unread[row].path, list[static_cast<qsizetype>(row)].url);
        EXPECT_EQ(list[static_cast<qsizetype>(row)].duration, 0.0);
    }
    EXPECT_EQ(durations->reads(), 0);

    struct Step
    {
        const char* what;
        std::function<void()> change;
        int reads; // after the step
        double a;  // the durations listed after it
        double b;
    };
    const QString renamed = QStringLiteral("c.caf");
    const Step steps[] = {
        {"first listing", [] {}, 2, 0.5, 0.25},
        {"listed again", [] {}, 2, 0.5, 0.25},
        {"a renamed", [&] { ASSERT_TRUE(QFile::rename(path(QStringLiteral("a.caf")), path(renamed))); }, 2,
         0.5, 0.25},
        {"b written anew", [&] { writeAudio(QStringLiteral("b.caf"), 1.0); }, 3, 0.5, 1.0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        list = store.recordings();
        ASSERT_EQ(list.size(), 2);
        EXPECT_EQ(durations->reads(), step.reads);
        for (const Recording& recording : list) {
            const bool isB = QFileInfo(recording.url).fileName() == QLatin1String("b.caf");
            EXPECT_NEAR(recording.duration, isB ? step.b : step.a, 1e-3) << recording.url.toStdString();
        }
        store.recordings(unread);
        EXPECT_TRUE(unread.empty());
    }
}

// The reader hands the durations to the main thread in the order asked; a newer request list replaces what
// was not read yet; a reader that goes away mid-read delivers nothing more.
TEST_F(RecordingsStore, TheDurationReaderDeliversInOrderAndStopsWhenAsked)
{
    for (int i = 0; i < 40; ++i)
        writeAudio(QStringLiteral("r%1.caf").arg(i), 0.01 * (i + 1));
    auto durations = std::make_shared<RecordingDurations>();
    std::vector<DurationReader::Request> unread;
    const auto list = RecordingsManager(nullptr, durations).recordings(unread);
    ASSERT_EQ(unread.size(), 40u);
    const auto expected = [&](const QString& url) {
        return 0.01 * (QFileInfo(url).completeBaseName().mid(1).toInt() + 1);
    };

    std::vector<DurationReader::Result> got;
    auto reader = std::make_unique<DurationReader>(durations, platform::MainQueue::instance(),
                                                   [&](const std::vector<DurationReader::Result>& results) {
                                                       got.insert(got.end(), results.begin(), results.end());
                                                   });
    reader->read(unread);
    ASSERT_TRUE(testing_support::waitUntil([&] { return reader->isIdle(); }, 20000));
    ASSERT_EQ(got.size(), 40u);
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].url, unread[i].url);
        EXPECT_EQ(got[i].file, unread[i].file);
        EXPECT_NEAR(got[i].seconds, expected(got[i].url), 1e-3);
    }

    // Read again from scratch, then replaced by the last five at once.
    durations->clear();
    got.clear();
    reader->read(unread);
    reader->read({unread.end() - 5, unread.end()});
    ASSERT_TRUE(testing_support::waitUntil([&] { return reader->isIdle(); }, 20000));
    for (auto it = unread.end() - 5; it != unread.end(); ++it)
        EXPECT_GE(std::count_if(got.begin(), got.end(), [&](const auto& r) { return r.url == it->url; }), 1);
    for (const auto& result : got)
        EXPECT_NEAR(result.seconds, expected(result.url), 1e-3);

    durations->clear();
    got.clear();
    reader->read(unread);
    reader.reset();
    testing_support::drainEvents();
    EXPECT_TRUE(got.empty());
}

// The list and the player read a recording's header alike: a CAF whose data runs "to the end of the file"
// (its size all ones, as a recorder cut off before it wrote the size leaves it, or two short of 2^64) is
// listed with the length the player plays, the frames the file holds; one whose header no reader can take is
// unplayable to both.
TEST_F(RecordingsStore, TheListAndThePlayerAgreeOnWhatPlays)
{
    constexpr double kSeconds = 1024.0 / 48000.0; // what every one of these files holds
    const struct
    {
        const char* name;
        quint64 descSize, dataSize;
        bool plays;
    } cases[] = {
        {"true sizes.caf", 32, 4 + 4096, true},
        {"data to the end.caf", 32, ~quint64(0), true},
        {"data two short of 2^64.caf", 32, ~quint64(0) - 1, true},
        {"desc of 2^63.caf", 0x7fffffffffffffffULL, 4 + 4096, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString::fromLatin1(c.name));
        testing_support::writeFile(file, testing_support::cafOf1024Frames(c.descSize, c.dataSize));
        RecordingDurations durations;
        const double listed = durations.read(file, {});
        EXPECT_EQ(whyUnplayable(file).has_value(), !c.plays)
            << whyUnplayable(file).value_or(QString()).toStdString();
        if (!c.plays) {
            EXPECT_EQ(listed, Recording::kUnplayable);
            continue;
        }
        EXPECT_NEAR(listed, kSeconds, 1e-9);
        std::string error;
        const auto player = platform::audio::openDecoder(file.toStdString(), 0.0, error);
        ASSERT_TRUE(player) << error;
        EXPECT_EQ(player->lengthFrames(), 1024) << "the player's length is the list's";
        std::vector<float> samples(4096);
        float* channels[] = {samples.data()};
        std::int64_t frames = 0;
        for (std::int64_t got = 0; (got = player->read(channels, 4096)) > 0;)
            frames += got;
        EXPECT_EQ(frames, 1024) << "and what it plays";
    }
}
