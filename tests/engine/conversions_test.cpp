// Recordings are never lost: conversions that overlap, fail, outlive the engine or were cut by a crash.
#include "engine_rig.h"

#include "engine/recording.h"
#include "engine/recordings_manager.h"
#include "platform/audio/codec_file_factory.h"
#include "platform/core/app_paths.h"
#include "tests/support/conversions/scripted_converter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>

using namespace engine_test;
using namespace Aurivander;
using platform::AppPaths;

namespace {

using testing_support::ScriptedConverter;
using Step = ScriptedConverter::Step;

QStringList documentsEntries()
{
    return QDir(AppPaths::documents()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QStringList namesOf(const QList<Recording>& list)
{
    QStringList names;
    for (const auto& recording : list)
        names.append(QFileInfo(recording.url).fileName());
    return names;
}

// A recording file of the recorder's kind: a CAF of float frames, 1000 Hz at half scale.
void writeRaw(const QString& path, double seconds, bool finish = true)
{
    platform::audio::CodecFileFactory files;
    std::string error;
    auto writer = files.createWriter(path.toStdString(), {kRate, 2}, error);
    ASSERT_TRUE(writer) << error;
    std::vector<float> tone(static_cast<std::size_t>(seconds * kRate));
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * static_cast<float>(
                             std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / kRate));
    const float* channels[] = {tone.data(), tone.data()};
    for (std::size_t done = 0; done < tone.size(); done += 4800) {
        const std::size_t n = std::min<std::size_t>(4800, tone.size() - done);
        const float* block[] = {channels[0] + done, channels[1] + done};
        ASSERT_TRUE(writer->write(block, static_cast<std::int64_t>(n))) << writer->error();
    }
    if (finish) {
        ASSERT_TRUE(writer->close()) << writer->error();
        return;
    }
    // A process that dies now leaves the file as it is on disk: copy it before the writer finishes it.
    const QString cut = path + QStringLiteral(".cut");
    ASSERT_TRUE(QFile::copy(path, cut));
    writer.reset();
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(cut, path));
}

void setChanged(const QString& path, const QDateTime& when)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

class Conversions : public ::testing::Test
{
protected:
    explicit Conversions(std::vector<Step> steps = {}) : script(std::move(steps)), rig(script.converter()) {}
    // Whatever way the test ends, no failed check leaves a conversion held while the engine goes.
    ~Conversions() override { script.release(); }

    // Ends the recording as the record button does; returns the name it is converted under.
    QString endRecording(int& completions)
    {
        rig.engine->finishRecording([&completions] { ++completions; });
        const QStringList& names = rig.engine->conversionFiles();
        return names.isEmpty() ? QString() : names.back();
    }
    QList<Recording> listed() const { return RecordingsManager(rig.engine.get()).recordings(); }

    ScriptedConverter script;
    Rig rig;
    const QString base = QStringLiteral("2031-02-03");
};

struct BackToBack
{
    const char* what;
    Step second;
    bool secondTakesFirstName; // the second is converted under the first one's name, as a caller may ask
    const char* secondFile;    // what the second recording ends as, after the base name

    friend void PrintTo(const BackToBack& c, std::ostream* os) { *os << c.what; }
};

class TwoRecordings : public Conversions, public ::testing::WithParamInterface<BackToBack>
{
protected:
    TwoRecordings() : Conversions({Step::HoldMidway, GetParam().second}) {}
};

} // namespace

// Two recordings ended back to back while the first still converts: two files under distinct names, both
// listed, the first marked converting (and never shown half-written) until its conversion ends.
TEST_P(TwoRecordings, BothAreKeptUnderTheirOwnNames)
{
    const BackToBack c = GetParam();
    rig.listenToTone();
    int firstDone = 0;
    int secondDone = 0;
    rig.record(0.8);
    const QString first = endRecording(firstDone);
    const double firstSeconds = rig.engine->recorder->recordedDuration();
    ASSERT_EQ(first, base + QStringLiteral(".m4a"));
    ASSERT_TRUE(waitUntil([&] { return script.held(); }, 20000));
    EXPECT_EQ(rig.engine->uniqueFileName(base, 0, QStringLiteral("m4a")), base + QStringLiteral("_1.m4a"));

    rig.record(0.4);
    if (c.secondTakesFirstName)
        rig.engine->convertRecording(first, [&] { ++secondDone; });
    else
        endRecording(secondDone);
    // Read once the recorder has stopped: until then it keeps recording.
    const double secondSeconds = rig.engine->recorder->recordedDuration();
    const QString second = base + QStringLiteral("_1.m4a");
    EXPECT_EQ(rig.engine->conversionFiles(), (QStringList{first, second}));
    // Told once both have ended, not when the first of them does.
    const auto allEnded = std::make_shared<std::vector<bool>>();
    rig.engine->whenConversionsEnd(std::chrono::seconds(60),
                                   [allEnded](bool ended) { allEnded->push_back(ended); });

    // The second ends while the first is held half-way: only its own entry goes.
    ASSERT_TRUE(waitUntil([&] { return secondDone == 1; }, 20000));
    testing_support::drainEvents();
    EXPECT_TRUE(allEnded->empty()) << "told all ended while the first still converts";
    const QString secondFile = base + QLatin1String(c.secondFile);
    EXPECT_EQ(rig.engine->conversionFiles(), QStringList{first});
    EXPECT_EQ(firstDone, 0);
    const auto during = listed();
    ASSERT_EQ(namesOf(during), (QStringList{secondFile, first}));
    EXPECT_FALSE(during[0].isConverting);
    EXPECT_TRUE(during[1].isConverting);
    EXPECT_NEAR(during[1].duration, firstSeconds, 1e-3);
    EXPECT_FALSE(QFile::exists(documentsFile(first)));
    EXPECT_EQ(documentsEntries().filter(QStringLiteral(".m4a.")).size(), 1) << "the unfinished output";

    script.release();
    ASSERT_TRUE(waitUntil([&] { return firstDone == 1; }, 20000));
    EXPECT_TRUE(waitUntil([&] { return !allEnded->empty(); }));
    EXPECT_EQ(*allEnded, std::vector<bool>{true});
    EXPECT_TRUE(rig.engine->conversionFiles().isEmpty());
    const auto after = listed();
    QStringList afterNames = namesOf(after);
    afterNames.sort();
    EXPECT_EQ(afterNames, (QStringList{first, secondFile}));
    for (const auto& recording : after)
        EXPECT_FALSE(recording.isConverting);
    EXPECT_EQ(documentsEntries(), (QStringList{first, secondFile}));
    EXPECT_NEAR(durationOf(documentsFile(first)), firstSeconds, 0.05);
    EXPECT_NEAR(durationOf(documentsFile(secondFile)), secondSeconds, 0.05);
    EXPECT_TRUE(rawFiles().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(, TwoRecordings,
                         ::testing::Values(BackToBack{"the second converts", Step::Convert, false, "_1.m4a"},
                                           BackToBack{"the second fails and is kept raw", Step::Fail, false,
                                                      "_1.caf"},
                                           BackToBack{"the second is asked for the first one's name",
                                                      Step::Convert, true, "_1.m4a"}),
                         [](const ::testing::TestParamInfo<BackToBack>& param) {
                             QString name = QString::fromLatin1(param.param.what);
                             name.remove(QLatin1Char(' ')).remove(QLatin1Char('\''));
                             return name.toStdString();
                         });

class HeldHalfway : public Conversions
{
protected:
    HeldHalfway() : Conversions({Step::HoldMidway}) {}
};

// Quitting asks whether conversions run and waits for them, bounded.
TEST_F(HeldHalfway, QuittingWaitsForTheConversionWithinItsBound)
{
    std::vector<bool> outcomes;
    rig.engine->whenConversionsEnd(std::chrono::seconds(30), [&](bool ended) { outcomes.push_back(ended); });
    ASSERT_TRUE(waitUntil([&] { return outcomes.size() == 1; }));
    EXPECT_TRUE(outcomes[0]) << "nothing runs: no wait";

    rig.listenToTone();
    rig.record(0.5);
    int completions = 0;
    endRecording(completions);
    ASSERT_TRUE(waitUntil([&] { return script.held(); }, 20000));
    EXPECT_TRUE(rig.engine->conversionsRunning());
    rig.engine->whenConversionsEnd(std::chrono::milliseconds(50),
                                   [&](bool ended) { outcomes.push_back(ended); });
    rig.engine->whenConversionsEnd(std::chrono::seconds(30), [&](bool ended) {
        outcomes.push_back(ended);
        EXPECT_EQ(completions, 1) << "the recording's own completion runs first";
    });
    ASSERT_TRUE(waitUntil([&] { return outcomes.size() == 2; }));
    EXPECT_FALSE(outcomes[1]) << "the bound passed";

    script.release();
    ASSERT_TRUE(waitUntil([&] { return outcomes.size() == 3; }, 20000));
    EXPECT_TRUE(outcomes[2]);
    EXPECT_FALSE(rig.engine->conversionsRunning());
    EXPECT_TRUE(QFile::exists(documentsFile(base + QStringLiteral(".m4a"))));
}

class HeldAfterWriting : public Conversions
{
protected:
    HeldAfterWriting() : Conversions({Step::HoldAfterWriting}) {}
};

// A conversion whose file is in place but whose end has not been handled yet is one recording, listed once
// and as converting until its end is handled.
TEST_F(HeldAfterWriting, IsListedOnceUntilItsEndIsHandled)
{
    rig.listenToTone();
    rig.record(0.5);
    int completions = 0;
    const QString name = endRecording(completions);
    ASSERT_TRUE(waitUntil([&] { return script.held(); }, 20000));
    ASSERT_TRUE(QFile::exists(documentsFile(name)));
    const auto during = listed();
    ASSERT_EQ(namesOf(during), QStringList{name});
    EXPECT_TRUE(during[0].isConverting);

    script.release();
    ASSERT_TRUE(waitUntil([&] { return completions == 1; }, 20000));
    const auto after = listed();
    ASSERT_EQ(namesOf(after), QStringList{name});
    EXPECT_FALSE(after[0].isConverting);
}

// The app quits, or the engine goes away, during a conversion or a recording: the raw audio stays, nothing
// half-written is left, and the next start converts it under its dated name.
TEST_F(HeldHalfway, NothingIsLostWhenTheEngineGoesAwayAndTheNextStartRecoversIt)
{
    struct Case
    {
        const char* what;
        bool converting;
        bool quit; // shut down as the app does when it quits; else the engine is destroyed
    };
    bool first = true;
    for (const Case c :
         {Case{"destroyed during a conversion", true, false},
          Case{"destroyed during a recording", false, false}, Case{"quit during a conversion", true, true}}) {
        SCOPED_TRACE(c.what);
        if (std::exchange(first, false)) {
            rig.listenToTone();
        } else {
            rig.load(); // the frames flow already
            rig.engine->startListening(true);
        }
        rig.record(0.5);
        int completions = 0;
        if (c.converting) {
            endRecording(completions);
            ASSERT_TRUE(waitUntil([&] { return script.held(); }, 20000));
        }
        const auto started = std::chrono::steady_clock::now();
        if (c.quit)
            rig.engine->shutDown();
        else
            rig.engine.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
        EXPECT_EQ(completions, 0);
        ASSERT_EQ(rawFiles().size(), 1);
        const QString raw = AppPaths::documents() + QStringLiteral("/recordings/") + rawFiles()[0];
        const double seconds = durationOf(raw);
        EXPECT_GE(seconds, 0.5);
        EXPECT_TRUE(documentsEntries().isEmpty()) << documentsEntries().join(QLatin1Char(' ')).toStdString();
        // A recovered recording is named after its raw file's time: made, as far as names go, at the rig's.
        setChanged(raw, recordingTime());

        rig.restart();
        rig.events.clear();
        rig.spy();
        const QString name = base + QStringLiteral(".m4a");
        EXPECT_EQ(rig.engine->conversionFiles(), QStringList{name});
        ASSERT_TRUE(waitUntil([&] { return !rig.events.empty(); }, 20000));
        EXPECT_EQ(rig.events, std::vector<AudioEngineEvent>{AudioEngineEvent::conversionCompleted});
        EXPECT_NEAR(durationOf(documentsFile(name)), seconds, 0.05);
        EXPECT_TRUE(rawFiles().isEmpty());

        QFile::remove(documentsFile(name)); // the next case starts afresh
    }
}

// What an interrupted run leaves: a raw recording cut by a crash, a recorder's fresh file without audio, raw
// data that does not convert and the unfinished output of a conversion. The next start keeps every recording
// under a free dated name and clears the rest; other files stay.
TEST(InterruptedRun, TheNextStartRecoversItsRecordings)
{
    Rig rig;
    rig.engine.reset();
    const QString rawFolder = AppPaths::documents() + QStringLiteral("/recordings");
    ASSERT_TRUE(QDir().mkpath(rawFolder));
    writeRaw(rawFolder + QStringLiteral("/cut.caf"), 1.2, false);
    setChanged(rawFolder + QStringLiteral("/cut.caf"), QDateTime(QDate(2025, 3, 14), QTime(18, 30)));
    writeRaw(rawFolder + QStringLiteral("/fresh.caf"), 0.0);
    QFile garbage(rawFolder + QStringLiteral("/garbage.caf"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(3000, 'x'));
    garbage.close();
    setChanged(garbage.fileName(), QDateTime(QDate(2025, 3, 15), QTime(9, 0)));
    writeRaw(documentsFile(QStringLiteral("2025-03-14.m4a")), 0.2); // a finished recording of that day
    for (const char* name : {".2025-03-13.m4a.Ab12Cd", ".notes", "notes.txt"}) {
        QFile file(documentsFile(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    rig.restart();
    rig.spy();
    EXPECT_EQ(rig.engine->conversionFiles(),
              (QStringList{QStringLiteral("2025-03-14_1.m4a"), QStringLiteral("2025-03-15.m4a")}));
    ASSERT_TRUE(waitUntil([&] { return rig.events.size() == 2; }, 20000));
    EXPECT_EQ(documentsEntries(),
              (QStringList{QStringLiteral(".notes"), QStringLiteral("2025-03-14.m4a"),
                           QStringLiteral("2025-03-14_1.m4a"), QStringLiteral("2025-03-15.caf"),
                           QStringLiteral("notes.txt")}));
    EXPECT_NEAR(durationOf(documentsFile(QStringLiteral("2025-03-14_1.m4a"))), 1.2, 0.05);
    QFile kept(documentsFile(QStringLiteral("2025-03-15.caf")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray(3000, 'x'));
    EXPECT_TRUE(rawFiles().isEmpty());
}

// A second instance of the app leaves the first one's raw files alone: they are not left over.
TEST(InterruptedRun, ARunningInstanceKeepsItsRawFiles)
{
    Rig rig;
    rig.listenToTone();
    rig.record(0.3);
    {
        OVAudioEngine other(OVAudioEngine::Parts{});
        EXPECT_TRUE(other.conversionFiles().isEmpty());
    }
    EXPECT_TRUE(rig.console.printed().contains(
        QStringLiteral("Recordings are in use by another instance; nothing recovered")));
    ASSERT_EQ(rawFiles().size(), 1);
    int completions = 0;
    rig.engine->finishRecording([&] { ++completions; });
    ASSERT_TRUE(waitUntil([&] { return completions == 1; }, 20000));
    EXPECT_GT(durationOf(documentsFile(QStringLiteral("2031-02-03.m4a"))), 0.3);
}
