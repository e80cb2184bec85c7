// Recordings are never lost: conversions that overlap, fail, outlive the engine or were cut by a crash.
#include "engine_rig.h"

#include "engine/recording.h"
#include "engine/recordings_manager.h"
#include "platform/audio/codec_file_factory.h"
#include "platform/core/app_paths.h"
#include "platform/graph/node_recorder.h"
#include "tests/support/conversions/scripted_converter.h"
#include "tests/support/planted_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A recording file of the recorder's kind: a CAF of float frames, 1000 Hz at half scale, with its mark for
// its own name (or the creator given); or, as another program writes it, 16-bit without a creator.
void writeRaw(const QString& path, double seconds, bool finish = true, bool recorders = true,
              const std::string& creator = {})
{
    platform::audio::CodecFileFactory files(
        {recorders ? platform::audio::SampleEncoding::Float32 : platform::audio::SampleEncoding::Pcm16});
    std::string error;
    const std::string mark =
        creator.empty() ? platform::graph::NodeRecorder::fileMark(QFileInfo(path).fileName().toStdString())
                        : creator;
    auto writer = recorders ? files.createWriterBy(path.toStdString(), {kRate, 2}, mark, error)
                            : files.createWriter(path.toStdString(), {kRate, 2}, error);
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

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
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
        // The conversion looks for a free name on the disk on its own thread; the list follows once it has.
        EXPECT_TRUE(waitUntil(
            [&] {
                const auto running = rig.engine->runningConversions();
                return completions > 0 || (!running.empty() && running.back().nameChecked);
            },
            20000));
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
    EXPECT_FALSE(documentsEntries().filter(QStringLiteral(".m4a.")).isEmpty()) << "the unfinished output";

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

// A conversion whose output is written but whose end has not been handled yet is one recording, listed once
// and as converting until its end is handled (its hidden output is never listed beside it).
TEST_F(HeldAfterWriting, IsListedOnceUntilItsEndIsHandled)
{
    rig.listenToTone();
    rig.record(0.5);
    int completions = 0;
    const QString name = endRecording(completions);
    ASSERT_TRUE(waitUntil([&] { return script.held(); }, 20000));
    const QString hiddenPattern = QLatin1Char('.') + QFileInfo(name).completeBaseName() + QLatin1Char('*');
    const QStringList hiddenOutputs =
        QDir(platform::AppPaths::documents()).entryList({hiddenPattern}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(hiddenOutputs.size(), 1) << "the written output waits beside its name";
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
        const qsizetype saidBefore = rig.console.printed().size();
        if (c.quit)
            rig.engine->shutDown();
        else
            rig.engine.reset();
        // A held conversion hears the cancel and stops (going away does not wait out its bound for it).
        const QStringList said = rig.console.printed().mid(saidBefore);
        EXPECT_EQ(said.filter(QStringLiteral("Conversion stopped, its raw file kept")).size(),
                  c.converting ? 1 : 0)
            << said.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(said.filter(QStringLiteral("Conversion still ending")).isEmpty());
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

// What an interrupted run leaves: a raw recording cut by a crash, a recorder's fresh file without audio and
// the unfinished outputs of a conversion; and what else may lie in the raw folder: data that is not the
// recorder's, links (to a file of the user's elsewhere, to a device), a FIFO, a folder, a second name of
// another file. The next start keeps every recording under a free dated name and clears the unfinished
// outputs; nothing that is not the recorder's own output becomes a recording, and it stays where it is.
TEST(InterruptedRun, TheNextStartRecoversItsRecordingsAndNothingElse)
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
    const QString outside = rig.home.path() + QStringLiteral("/elsewhere.caf");
    writeRaw(outside, 0.5);
    const QByteArray outsideContent = contentOf(outside);
    ASSERT_TRUE(QFile::link(outside, rawFolder + QStringLiteral("/link.caf")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), rawFolder + QStringLiteral("/zero.caf")));
    testing_support::plantFifo(rawFolder + QStringLiteral("/fifo.caf"));
    ASSERT_TRUE(QDir().mkpath(rawFolder + QStringLiteral("/folder.caf")));
    writeRaw(rawFolder + QStringLiteral("/wave.wav"), 0.5); // audio, but not the recorder's kind
    ASSERT_TRUE(
        QFile::rename(rawFolder + QStringLiteral("/wave.wav"), rawFolder + QStringLiteral("/wave.caf")));
    writeRaw(rawFolder + QStringLiteral("/twice.caf"), 0.5);
    ASSERT_EQ(::link(QFile::encodeName(rawFolder + QStringLiteral("/twice.caf")).constData(),
                     QFile::encodeName(rig.home.path() + QStringLiteral("/twice-elsewhere.caf")).constData()),
              0);
    writeRaw(documentsFile(QStringLiteral("2025-03-14.m4a")), 0.2); // a finished recording of that day
    for (const char* name : {".2025-03-13.m4a.Ab12Cd.aurivander-part",
                             "..2025-03-13.m4a.Ab12Cd.aurivander-part.Ef34Gh.aurivander-part",
                             ".2025-03-13.caf.Ab12Cd.aurivander-part", ".notes", "notes.txt"}) {
        QFile file(documentsFile(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    rig.restart();
    rig.spy();
    EXPECT_EQ(rig.engine->conversionFiles(), QStringList{QStringLiteral("2025-03-14_1.m4a")});
    ASSERT_TRUE(waitUntil([&] { return rig.events.size() == 1; }, 20000));
    EXPECT_EQ(documentsEntries(),
              (QStringList{QStringLiteral(".notes"), QStringLiteral("2025-03-14.m4a"),
                           QStringLiteral("2025-03-14_1.m4a"), QStringLiteral("notes.txt")}));
    EXPECT_NEAR(durationOf(documentsFile(QStringLiteral("2025-03-14_1.m4a"))), 1.2, 0.05);
    const QStringList setAside{QStringLiteral("fifo.caf"),    QStringLiteral("folder.caf"),
                               QStringLiteral("garbage.caf"), QStringLiteral("link.caf"),
                               QStringLiteral("twice.caf"),   QStringLiteral("wave.caf"),
                               QStringLiteral("zero.caf")};
    EXPECT_EQ(QDir(rawFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name),
              setAside);
    const QStringList printed = rig.console.printed();
    for (const QString& name : setAside) {
        const QString said = QStringLiteral("Left in the raw recordings folder, not a recording: ") + name;
        EXPECT_TRUE(std::any_of(printed.begin(), printed.end(), [&](const QString& line) {
            return line.startsWith(said);
        })) << name.toStdString();
    }
    EXPECT_EQ(contentOf(outside), outsideContent);
    EXPECT_EQ(contentOf(rawFolder + QStringLiteral("/garbage.caf")), QByteArray(3000, 'x'));
    for (const auto& recording : RecordingsManager(rig.engine.get()).recordings())
        EXPECT_EQ(QFileInfo(recording.url).fileName().left(10), QStringLiteral("2025-03-14"));
}

namespace {

// What is at path, as far as a user would tell: a file's bytes, a link's target, a FIFO, or nothing.
QByteArray stateOf(const QString& path)
{
    struct stat info = {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &info) != 0)
        return "<missing>";
    if (S_ISLNK(info.st_mode))
        return "link to " + QFile::encodeName(QFile::symLinkTarget(path));
    if (S_ISFIFO(info.st_mode))
        return "fifo";
    return "file " + contentOf(path);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

} // namespace

// What a user may keep beside the app's files: hidden files named as older versions named their unfinished
// outputs (a copy tool's temporary file of a recording being copied in, the user's own), a CAF made by
// another program in the raw folder, links and FIFOs under such names; the raw folder itself a link to a
// folder on another disk. With one raw recording left over, a start converts it once and leaves every one of
// them as it was, saying so.
TEST(InterruptedRun, TheUsersFilesBesideOursStayAsTheyAre)
{
    Rig rig;
    rig.engine.reset();
    const QString documents = AppPaths::documents();
    const QString elsewhere = rig.home.path() + QStringLiteral("/big-disk/recordings");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QDir(documents + QStringLiteral("/recordings")).removeRecursively()); // the first run made it
    ASSERT_TRUE(QFile::link(elsewhere, documents + QStringLiteral("/recordings")));
    const QString rawFolder = documents + QStringLiteral("/recordings");
    writeRaw(rawFolder + QStringLiteral("/recording-1-0.caf"), 0.8, false);
    setChanged(rawFolder + QStringLiteral("/recording-1-0.caf"),
               QDateTime(QDate(2025, 3, 14), QTime(18, 30)));
    const QString outside = rig.home.path() + QStringLiteral("/talk.m4a");
    writeRaw(outside, 0.3);

    struct Planted
    {
        const char* what;
        QString path;
        std::function<void(const QString&)> make;
    };
    const auto file = [](const char* bytes) {
        return [bytes](const QString& path) { writeFile(path, bytes); };
    };
    const auto link = [](const QString& target) {
        return [target](const QString& path) { ASSERT_TRUE(QFile::link(target, path)); };
    };
    const auto fifo = [](const QString& path) { testing_support::plantFifo(path); };
    const auto doc = [&](const char* name) {
        return documents + QLatin1Char('/') + QString::fromLatin1(name);
    };
    const std::vector<Planted> planted{
        {"a user's hidden recording", doc(".talk.m4a.Xy12Zq"), file("the user's talk")},
        {"a user's hidden original", doc(".interview.caf.orig12"), file("lossless original")},
        {"a copy tool's temporary file", doc(".2025-03-14.m4a.AbC123"), file("half a copied recording")},
        {"a nested hidden name", doc("..x.m4a.Ab12Cd.Ef34Gh"), file("nested")},
        {"a link under such a name", doc(".link.m4a.Zx98Cv"), link(outside)},
        {"a dangling link", doc(".gone.caf.Mn45Bv"), link(doc("nowhere.m4a"))},
        {"a FIFO under such a name", doc(".pipe.m4a.Qw12Er"), fifo},
        {"a FIFO under the app's own unfinished name", doc(".pipe.m4a.Qw12Er.aurivander-part"), fifo},
        {"a link under the app's own unfinished name", doc(".link.m4a.Zx98Cv.aurivander-part"),
         link(outside)},
        {"another program's CAF", rawFolder + QStringLiteral("/interview.caf"),
         [](const QString& path) { writeRaw(path, 0.4, true, false); }},
        {"a CAF whose information names another program", rawFolder + QStringLiteral("/dictation.caf"),
         [](const QString& path) { writeRaw(path, 0.4, true, true, "Dictaphone 3.1"); }},
        {"a CAF naming the recorder but no file", rawFolder + QStringLiteral("/recording-0-0.caf"),
         [](const QString& path) {
             writeRaw(path, 0.4, true, true, platform::graph::NodeRecorder::kFileCreator);
         }},
        {"a byte-identical copy of the raw file", rawFolder + QStringLiteral("/recording-1-0 copy.caf"),
         [&](const QString& path) {
             ASSERT_TRUE(QFile::copy(rawFolder + QStringLiteral("/recording-1-0.caf"), path));
         }},
        {"a link in the raw folder", rawFolder + QStringLiteral("/linked.caf"), link(outside)},
        {"a FIFO in the raw folder", rawFolder + QStringLiteral("/pipe.caf"), fifo},
    };
    std::vector<QByteArray> before;
    for (const Planted& p : planted) {
        p.make(p.path);
        before.push_back(stateOf(p.path));
    }
    const QByteArray outsideBefore = stateOf(outside);

    rig.restart();
    ASSERT_EQ(rig.engine->conversionFiles(), QStringList{QStringLiteral("2025-03-14.m4a")});
    ASSERT_TRUE(waitUntil([&] { return rig.engine->conversionFiles().isEmpty(); }, 20000));

    for (std::size_t i = 0; i < planted.size(); ++i)
        EXPECT_EQ(stateOf(planted[i].path), before[i]) << planted[i].what;
    EXPECT_EQ(stateOf(outside), outsideBefore);
    const QStringList recordings =
        QDir(documents).entryList({QStringLiteral("*.m4a"), QStringLiteral("*.caf")}, QDir::Files);
    EXPECT_EQ(recordings, QStringList{QStringLiteral("2025-03-14.m4a")});
    EXPECT_NEAR(durationOf(documentsFile(QStringLiteral("2025-03-14.m4a"))), 0.8, 0.05);
    EXPECT_EQ(stateOf(elsewhere + QStringLiteral("/recording-1-0.caf")), QByteArray("<missing>"));
    const QStringList printed = rig.console.printed();
    for (const QString& said :
         {QStringLiteral("Left in the raw recordings folder, not a recording: interview.caf (audio, but not "
                         "written by this app's recorder)"),
          QStringLiteral("Left in the raw recordings folder, not a recording: dictation.caf (audio, but not "
                         "written by this app's recorder)"),
          QStringLiteral("Left in the raw recordings folder, not a recording: recording-0-0.caf (audio, but "
                         "not written by this app's recorder)"),
          QStringLiteral("Left in the raw recordings folder, not a recording: recording-1-0 copy.caf (a copy "
                         "of the raw file recording-1-0.caf)"),
          QStringLiteral("Left in the raw recordings folder, not a recording: linked.caf (a link)"),
          QStringLiteral("Left in the raw recordings folder, not a recording: pipe.caf (not a regular file)"),
          QStringLiteral(
              "Left in the documents folder (named like an unfinished conversion, but nothing shows "
              "it is one): .talk.m4a.Xy12Zq")})
        EXPECT_TRUE(printed.contains(said)) << said.toStdString();
    for (const QString& line : printed)
        EXPECT_FALSE(line.contains(QStringLiteral("Cannot read"))) << line.toStdString();
}

// The process dies at any step of putting a recovered recording in place: the start after it ends with
// exactly one recording, and nothing of the app's own is left over.
TEST(InterruptedRun, ADeathAtAnyStepOfTheMoveLeavesOneRecording)
{
    using Step = RecordingConversions::Step;
    for (const Step step : {Step::written, Step::noted, Step::placed, Step::rawRemoved}) {
        SCOPED_TRACE(static_cast<int>(step));
        Rig rig;
        rig.engine.reset();
        const QString rawFolder = AppPaths::documents() + QStringLiteral("/recordings");
        ASSERT_TRUE(QDir().mkpath(rawFolder));
        writeRaw(rawFolder + QStringLiteral("/recording-2-0.caf"), 0.5);
        setChanged(rawFolder + QStringLiteral("/recording-2-0.caf"), recordingTime());

        std::atomic<bool> died{false};
        RecordingConversions::stepHookForTests = [&](Step at) {
            if (at != step)
                return false;
            died.store(true);
            return true;
        };
        rig.restart();
        const bool reached = waitUntil([&] { return died.load(); }, 20000);
        rig.engine.reset(); // what a killed process leaves on the disk stays as it is
        RecordingConversions::stepHookForTests = nullptr;
        ASSERT_TRUE(reached);

        rig.restart();
        ASSERT_TRUE(waitUntil([&] { return rig.engine->conversionFiles().isEmpty(); }, 20000));
        EXPECT_EQ(documentsEntries(), QStringList{QStringLiteral("2031-02-03.m4a")});
        EXPECT_NEAR(durationOf(documentsFile(QStringLiteral("2031-02-03.m4a"))), 0.5, 0.05);
        EXPECT_EQ(QDir(rawFolder).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral(".owner.lock")});
    }
}

// A start on a full disk: the left-over recording cannot be converted yet; it is listed as waiting, and the
// lack of room is said (once), not taken for another instance.
TEST(InterruptedRun, AStartOnAFullDiskListsTheWaitingRecordingAndSaysWhy)
{
    Rig rig;
    rig.engine.reset();
    const QString rawFolder = AppPaths::documents() + QStringLiteral("/recordings");
    writeRaw(rawFolder + QStringLiteral("/recording-3-0.caf"), 0.5);
    {
        testing_support::FileSizeLimit full(4096);
        rig.restart();
        ASSERT_TRUE(waitUntil([&] { return rig.engine->conversionFiles().isEmpty(); }, 20000));
    }
    const auto list = RecordingsManager(rig.engine.get()).recordings();
    ASSERT_EQ(list.size(), 1);
    EXPECT_TRUE(list[0].awaitsConversion);
    EXPECT_NEAR(list[0].duration, 0.5, 1e-3);
    QString detail;
    EXPECT_EQ(rig.engine->takeRecordingProblem(detail), OVAudioEngine::RecordingProblem::notEnoughSpace);
    EXPECT_FALSE(rig.console.printed().contains(
        QStringLiteral("Recordings are in use by another instance; nothing recovered")));
    EXPECT_EQ(rawFiles(), QStringList{QStringLiteral("recording-3-0.caf")});
}

namespace {

// A small file system of the test's own (tmpfs), unmounted when it goes; not every machine lets a test
// mount one.
class OwnFileSystem
{
public:
    OwnFileSystem(const QString& path, const char* options) : path_(QFile::encodeName(path))
    {
        mounted_ = QDir().mkpath(path) && ::mount("tmpfs", path_.constData(), "tmpfs", 0, options) == 0;
    }
    ~OwnFileSystem()
    {
        if (mounted_)
            ::umount2(path_.constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    bool makeReadOnly()
    {
        return ::mount("tmpfs", path_.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QByteArray path_;
    bool mounted_ = false;
};

} // namespace

// The raw folder (the user's link to another disk) is on a disk where the lock file cannot be made:
// read-only, or out of room for another file. The start says which, and lists the recording there as waiting.
TEST(InterruptedRun, ALockThatCannotBeMadeIsSaidForWhatItIs)
{
    struct Case
    {
        const char* what;
        const char* options;
        bool readOnly;
        const char* said;
    };
    for (const Case c : {Case{"read-only", "size=4m", true, "the disk is read-only"},
                         Case{"no room for a file", "size=4m,nr_inodes=2", false, "no room on the disk"}}) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.engine.reset();
        const QString documents = AppPaths::documents();
        const QString elsewhere = rig.home.path() + QStringLiteral("/other-disk");
        OwnFileSystem disk(elsewhere, c.options);
        if (!disk.mounted()) {
            GTEST_SKIP() << "this machine does not let the test mount a file system";
        }
        ASSERT_TRUE(QDir(documents + QStringLiteral("/recordings")).removeRecursively());
        ASSERT_TRUE(QFile::link(elsewhere, documents + QStringLiteral("/recordings")));
        writeRaw(elsewhere + QStringLiteral("/recording-4-0.caf"), 0.5); // the last inode, where it is scarce
        if (c.readOnly) {
            ASSERT_TRUE(disk.makeReadOnly());
        }

        rig.restart();
        ASSERT_TRUE(waitUntil([&] { return rig.engine->conversionFiles().isEmpty(); }, 20000));
        const QString said = QStringLiteral("Cannot lock the raw recordings folder (") +
                             QString::fromLatin1(c.said) + QStringLiteral("): ") + documents +
                             QStringLiteral("/recordings");
        EXPECT_TRUE(rig.console.printed().contains(said)) << rig.console.printed().join('\n').toStdString();
        EXPECT_FALSE(rig.console.printed().contains(
            QStringLiteral("Recordings are in use by another instance; nothing recovered")));
        // Its raw file cannot be removed from there, so it is not converted (that would repeat at every
        // start): it waits, listed.
        const auto list = RecordingsManager(rig.engine.get()).recordings();
        ASSERT_EQ(list.size(), 1);
        EXPECT_TRUE(list[0].awaitsConversion);
        EXPECT_EQ(stateOf(elsewhere + QStringLiteral("/recording-4-0.caf")).left(4), QByteArray("file"));
        rig.engine.reset();
    }
}

// What a user may have under the lock file's name in a raw folder that is theirs (a link to another disk):
// a second name of one of their files, a file of another user's, a link to their file. Each is moved aside
// untouched (its content, its owner, where it leads), never written; the start takes a lock file of its own
// and recovers the left-over recording as usual.
TEST(InterruptedRun, ALockFileThatIsNotTheAppsIsMovedAsideAndNeverWritten)
{
    struct Case
    {
        const char* what;
        std::function<void(const QString& lock, const QString& users)> plant;
    };
    const Case cases[] = {
        {"a second name of the user's file",
         [](const QString& lock, const QString& users) {
             ASSERT_EQ(::link(QFile::encodeName(users).constData(), QFile::encodeName(lock).constData()), 0);
         }},
        {"another user's file",
         [](const QString& lock, const QString& users) {
             ASSERT_TRUE(QFile::copy(users, lock));
             if (::chown(QFile::encodeName(lock).constData(), 65534, 65534) != 0)
                 GTEST_SKIP() << "this user cannot give a file to another user";
         }},
        {"a link to the user's file",
         [](const QString& lock, const QString& users) { ASSERT_TRUE(QFile::link(users, lock)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.engine.reset();
        const QString documents = AppPaths::documents();
        const QString elsewhere = rig.home.path() + QStringLiteral("/big-disk/recordings");
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        ASSERT_TRUE(QDir(documents + QStringLiteral("/recordings")).removeRecursively());
        ASSERT_TRUE(QFile::link(elsewhere, documents + QStringLiteral("/recordings")));
        const QString users = rig.home.path() + QStringLiteral("/big-disk/thesis.txt");
        writeFile(users, "chapter one");
        const QString lock = elsewhere + QStringLiteral("/.owner.lock");
        c.plant(lock, users);
        if (::testing::Test::IsSkipped())
            return;
        const QByteArray before = stateOf(lock);
        struct stat plantedInfo = {};
        ASSERT_EQ(::lstat(QFile::encodeName(lock).constData(), &plantedInfo), 0);
        writeRaw(elsewhere + QStringLiteral("/recording-6-0.caf"), 0.5);
        setChanged(elsewhere + QStringLiteral("/recording-6-0.caf"), recordingTime());

        rig.restart();
        ASSERT_TRUE(waitUntil([&] { return rig.engine->conversionFiles().isEmpty(); }, 20000));
        EXPECT_EQ(contentOf(users), QByteArray("chapter one"));
        const QString aside = lock + QStringLiteral(".not-ours-1");
        EXPECT_EQ(stateOf(aside), before);
        struct stat asideInfo = {};
        ASSERT_EQ(::lstat(QFile::encodeName(aside).constData(), &asideInfo), 0);
        EXPECT_EQ(asideInfo.st_ino, plantedInfo.st_ino);
        EXPECT_EQ(asideInfo.st_uid, plantedInfo.st_uid);
        struct stat lockInfo = {};
        ASSERT_EQ(::lstat(QFile::encodeName(lock).constData(), &lockInfo), 0);
        EXPECT_TRUE(S_ISREG(lockInfo.st_mode));
        EXPECT_EQ(lockInfo.st_nlink, 1u);
        EXPECT_EQ(lockInfo.st_uid, ::getuid());
        EXPECT_TRUE(rig.console.printed().contains(QStringLiteral("Not this app's lock file, moved aside as ") +
                                                   documents +
                                                   QStringLiteral("/recordings/.owner.lock.not-ours-1")));
        EXPECT_EQ(documentsEntries(), QStringList{QStringLiteral("2031-02-03.m4a")});
        rig.engine.reset();
    }
}

// A second instance of the app leaves the first one's raw files alone: they are not left over.
TEST(InterruptedRun, ARunningInstanceKeepsItsRawFiles)
{
    Rig rig;
    rig.listenToTone();
    rig.record(0.3);
    {
        OVAudioEngine other(OVAudioEngine::Parts{});
        ASSERT_TRUE(waitUntil([&] { return !other.isRecovering(); }, 20000));
        EXPECT_TRUE(other.conversionFiles().isEmpty());
    }
    EXPECT_TRUE(rig.console.printed().contains(
        QStringLiteral("Recordings are in use by another instance; nothing recovered")));
    ASSERT_EQ(rawFiles().size(), 1);
    int completions = 0;
    rig.engine->finishRecording([&] { ++completions; });
    const double seconds = rig.engine->recorder->recordedDuration();
    ASSERT_TRUE(waitUntil([&] { return completions == 1; }, 20000));
    // All that the recorder counted is in the file (not a share of the time the test waited).
    EXPECT_NEAR(durationOf(documentsFile(QStringLiteral("2031-02-03.m4a"))), seconds, 0.05);
}

namespace {

struct Intruder
{
    const char* what;
    Step step;
    int taken;           // names of the series already taken before the recording (base, base_1, ...)
    const char* appears; // after the recording's own stem, while the conversion is held half-way
    const char* endsAs;  // what the recording ends as, after the base name

    friend void PrintTo(const Intruder& c, std::ostream* os) { *os << c.what; }
};

class FileAppears : public Conversions, public ::testing::WithParamInterface<Intruder>
{
protected:
    FileAppears() : Conversions({GetParam().step}) {}
};

} // namespace

// A file that appears under a converting recording's name (another program, a copy by hand) is never
// replaced: the finished recording, or its fallback copy, takes the next free name of its series.
TEST_P(FileAppears, TheRecordingTakesTheNextFreeName)
{
    const Intruder c = GetParam();
    QStringList expected;
    for (int i = 0; i < c.taken; ++i) {
        const QString name = (i == 0 ? base : base + QStringLiteral("_%1").arg(i)) + QStringLiteral(".m4a");
        QFile file(documentsFile(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("an earlier recording");
        expected.append(name);
    }
    const QString stem = c.taken == 0 ? base : base + QStringLiteral("_%1").arg(c.taken);
    rig.listenToTone();
    rig.record(0.5);
    int completions = 0;
    ASSERT_EQ(endRecording(completions), stem + QStringLiteral(".m4a"));
    const double seconds = rig.engine->recorder->recordedDuration();
    ASSERT_TRUE(waitUntil([&] { return script.held(); }, 20000));
    const QString theirs = documentsFile(stem + QLatin1String(c.appears));
    {
        QFile file(theirs);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a recording of ours");
    }
    script.release();
    ASSERT_TRUE(waitUntil([&] { return completions == 1; }, 20000));
    EXPECT_EQ(contentOf(theirs), QByteArray("not a recording of ours"));
    const QString ours = base + QLatin1String(c.endsAs);
    EXPECT_NEAR(durationOf(documentsFile(ours)), seconds, 0.05);
    expected << stem + QLatin1String(c.appears) << ours;
    expected.sort();
    EXPECT_EQ(documentsEntries(), expected);
    EXPECT_TRUE(rawFiles().isEmpty());
    EXPECT_TRUE(rig.console.printed().contains(
        QStringLiteral("A file appeared under the recording's name; saved as ") + ours));
}

INSTANTIATE_TEST_SUITE_P(, FileAppears,
                         ::testing::Values(Intruder{"Conversion", Step::HoldMidway, 0, ".m4a", "_1.m4a"},
                                           Intruder{"FallbackCopy", Step::HoldThenFail, 0, ".caf", "_1.caf"},
                                           // A numbered name goes on with the next number of its series.
                                           Intruder{"NumberedName", Step::HoldMidway, 2, ".m4a", "_3.m4a"}),
                         [](const ::testing::TestParamInfo<Intruder>& param) { return param.param.what; });

// A file of the user's put at the raw file's name while its recording converts (the raw file moved away by
// hand, another file saved under its name) is not the raw file: it survives the end of the conversion, and
// the recording keeps every frame that was recorded.
TEST_F(HeldHalfway, AUsersFilePutAtTheRawNameMidConversionSurvives)
{
    rig.listenToTone();
    rig.record(0.5);
    int completions = 0;
    const QString name = endRecording(completions);
    const double seconds = rig.engine->recorder->recordedDuration();
    ASSERT_TRUE(waitUntil([&] { return script.held(); }, 20000));
    const auto running = rig.engine->runningConversions();
    ASSERT_EQ(running.size(), 1u);
    const QString raw = running[0].raw;
    ASSERT_TRUE(QFile::rename(raw, rig.home.path() + QStringLiteral("/moved-away.caf")));
    writeFile(raw, "the user's file");
    script.release();
    ASSERT_TRUE(waitUntil([&] { return completions == 1; }, 20000));
    EXPECT_EQ(contentOf(raw), QByteArray("the user's file"));
    EXPECT_NEAR(durationOf(documentsFile(name)), seconds, 0.05);
}

// No room for the M4A file nor for the fallback copy: the raw audio stays, is listed as waiting and is said
// once as lack of space; the next start converts all of it.
TEST_F(Conversions, NoRoomToConvertKeepsTheRawAudioForTheNextStart)
{
    rig.listenToTone();
    rig.record(0.6);
    rig.engine->recorder->stop();
    ASSERT_TRUE(rig.engine->recorder->waitUntilIdle(20000)); // every frame on disk before it is "full"
    const double seconds = rig.engine->recorder->recordedDuration();
    int completions = 0;
    {
        testing_support::FileSizeLimit full(4096);
        endRecording(completions);
        ASSERT_TRUE(waitUntil([&] { return completions == 1; }, 20000));
    }
    EXPECT_TRUE(documentsEntries().isEmpty()) << "nothing half-written stays";
    ASSERT_EQ(rawFiles().size(), 1);
    const auto list = listed();
    ASSERT_EQ(list.size(), 1);
    EXPECT_TRUE(list[0].awaitsConversion);
    EXPECT_FALSE(list[0].isConverting);
    EXPECT_NEAR(list[0].duration, seconds, 1e-3);
    QString detail;
    EXPECT_EQ(rig.engine->takeRecordingProblem(detail), OVAudioEngine::RecordingProblem::notEnoughSpace);
    EXPECT_EQ(rig.engine->takeRecordingProblem(detail), OVAudioEngine::RecordingProblem::none) << "said once";

    rig.restart();
    ASSERT_EQ(rig.engine->conversionFiles().size(), 1);
    const QString recovered = rig.engine->conversionFiles().front();
    ASSERT_TRUE(waitUntil([&] { return rig.engine->conversionFiles().isEmpty(); }, 20000));
    EXPECT_EQ(documentsEntries(), QStringList{recovered});
    EXPECT_NEAR(durationOf(documentsFile(recovered)), seconds, 0.05);
    EXPECT_TRUE(rawFiles().isEmpty());
}

// The disk fills while recording: the recording stops at once, said as lack of space, and every frame that
// was written reaches the finished recording.
TEST_F(Conversions, ADiskThatFillsWhileRecordingStopsTheRecordingAndKeepsEveryWrittenFrame)
{
    rig.listenToTone();
    double seconds = 0.0;
    {
        // Room for about 0.4 s of the recorder's raw audio (stereo 32-bit float).
        testing_support::FileSizeLimit full(static_cast<qint64>(kRate * 2 * 4 * 0.4));
        std::string error;
        ASSERT_TRUE(rig.engine->recorder->reset(error)) << error;
        ASSERT_TRUE(rig.engine->recorder->record(error)) << error;
        ASSERT_TRUE(waitUntil([&] { return !rig.engine->recorder->lastError().empty(); }, 20000));
        EXPECT_TRUE(rig.engine->recorder->isRecording()) << "until the engine is asked";
        seconds = rig.engine->recorder->recordedDuration();
        QString detail;
        EXPECT_EQ(rig.engine->takeRecordingProblem(detail), OVAudioEngine::RecordingProblem::notEnoughSpace);
        EXPECT_FALSE(detail.isEmpty());
        EXPECT_FALSE(rig.engine->recorder->isRecording());
        EXPECT_EQ(rig.engine->recorder->recordedDuration(), seconds) << "nothing written after the failure";
    }
    EXPECT_GT(seconds, 0.3);
    ASSERT_TRUE(waitUntil([&] { return rig.engine->conversionFiles().isEmpty(); }, 20000));
    EXPECT_EQ(documentsEntries(), QStringList{base + QStringLiteral(".m4a")});
    const double kept = durationOf(documentsFile(base + QStringLiteral(".m4a")));
    EXPECT_GE(kept, seconds - 0.002);
    EXPECT_LE(kept, seconds + 0.1);
    EXPECT_TRUE(rawFiles().isEmpty());
    QString detail;
    EXPECT_EQ(rig.engine->takeRecordingProblem(detail), OVAudioEngine::RecordingProblem::none);
}
