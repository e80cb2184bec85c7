#include "export/http_exchange.h"
#include "export/transcription_generator.h"
#include "tests/support/build_paths.h"
#include "tests/support/child_process.h"
#include "tests/support/console_capture.h"
#include "tests/support/event_wait/event_wait.h"
#include "tests/support/http_server/loopback_http_server.h"
#include "tests/support/planted_files.h"
#include "tests/support/temp_home.h"

#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <memory>
#include <ostream>
#include <thread>

namespace {

using OVBasePackage::OVTranscriptionGenerator;
using OVBasePackage::TranscriptionTiming;
using testing_support::LoopbackHttpServer;
using testing_support::ScriptedAnswer;
using testing_support::spin;
using testing_support::waitUntil;
using namespace std::chrono_literals;

const QString kKey = QStringLiteral("k3y-Secret_value");
const QString kProfile = QStringLiteral("5f0c8a52-3f55-4d44-9a71-0d7b9f1c2e3a");
const QString kApp = QStringLiteral("aurivander");
const QByteArray kUpload = "/transcribe/generate";
const QByteArray kStatus = "/transcribe/status";

struct Outcome
{
    bool success = false;
    bool creditsExhausted = false;
    std::optional<QString> text;
    std::optional<QString> errorMessage;
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os)
{
    *os << "(" << o.success << ", " << o.creditsExhausted << ", "
        << (o.text ? o.text->toStdString() : std::string("none")) << ", "
        << (o.errorMessage ? o.errorMessage->toStdString() : std::string("none")) << ")";
}

QByteArray statusJson(const QByteArray& fields)
{
    return R"({"data":{)" + fields + "}}";
}

// The answer with a Content-Length header that claims bytes.
ScriptedAnswer declared(qint64 bytes, ScriptedAnswer answer)
{
    answer.headers.append({"Content-Length", QByteArray::number(bytes)});
    return answer;
}

// A gzip stream of size zero bytes (its trailer left zero: a client that reads it to the end fails anyway).
QByteArray gzipOfZeros(qsizetype size)
{
    const QByteArray zlib = qCompress(QByteArray(size, '\0'), 9).mid(4); // without qCompress's length
    return QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + zlib.mid(2, zlib.size() - 6) +
           QByteArray(8, '\0');
}

// An answer head with these header lines, for raw answers.
QByteArray head(const QByteArray& headers)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + headers + "\r\n";
}

const ScriptedAnswer kTaskT1 = ScriptedAnswer::json(R"({"status":200,"data":{"task_id":"t1"}})");
const ScriptedAnswer kRunning = ScriptedAnswer::json(statusJson(R"("status":"running")"));

struct GeneratorTest : ::testing::Test
{
    testing_support::TempHome home;
    testing_support::ConsoleCapture console;
    LoopbackHttpServer server;
    TranscriptionTiming timing{.pollInterval = 10ms,
                               .progressTick = 5ms,
                               // A 6 MiB upload to the loopback server takes seconds in an instrumented
                               // build on a loaded machine; the tests of time-outs set their own.
                               .uploadTimeout = 30000ms,
                               .statusTimeout = 30000ms,
                               .maxFailedPolls = 120,
                               .maxPolls = 720};
    QString audioPath = home.file(QStringLiteral("clip.m4a"));
    QByteArray audioBytes;
    std::unique_ptr<OVTranscriptionGenerator> generator;
    std::optional<Outcome> outcome;
    int completions = 0;
    QList<double> progress;

    void SetUp() override { writeAudio(4096); }

    void writeAudio(qsizetype size)
    {
        audioBytes.resize(size);
        QRandomGenerator random(7);
        for (char& byte : audioBytes)
            byte = static_cast<char>(random.generate() & 0xff);
        QFile file(audioPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(audioBytes);
    }

    QUrl baseUrl() const { return QUrl(QString::fromLatin1(server.origin())); }

    void start(const QString& profileId = kProfile, const QString& appId = kApp,
               const QString& language = QStringLiteral("en_US"), const QString& key = kKey)
    {
        generator = std::make_unique<OVTranscriptionGenerator>(baseUrl(), timing);
        generator->progressHandler = [this](double p) { progress.append(p); };
        generator->generate(profileId, appId, key, QUrl::fromLocalFile(audioPath), language,
                            [this](bool success, bool credits, const std::optional<QString>& text,
                                   const std::optional<QString>& error) {
                                ++completions;
                                outcome = Outcome{success, credits, text, error};
                            });
    }

    // A run against another server, with the fixture's timing; its outcome is recorded.
    void startAt(const LoopbackHttpServer& other)
    {
        outcome.reset();
        generator =
            std::make_unique<OVTranscriptionGenerator>(QUrl(QString::fromLatin1(other.origin())), timing);
        generator->generate(
            kProfile, kApp, kKey, QUrl::fromLocalFile(audioPath), QStringLiteral("en"),
            [this](bool s, bool cr, const std::optional<QString>& t, const std::optional<QString>& e) {
                outcome = Outcome{s, cr, t, e};
            });
    }

    std::optional<Outcome> finish()
    {
        waitUntil([this] { return outcome.has_value(); }, 60000);
        spin(30); // a second completion or a late progress report would show now
        return outcome;
    }
};

TEST_F(GeneratorTest, TheWireCarriesTheExactTargetsHeadersAndTheFileBytes)
{
    writeAudio(6 * 1024 * 1024 + 17);
    server.script(kUpload, {ScriptedAnswer::json(R"({"data":{"task_id":"t/1 x&y"}})")});
    server.script(kStatus, {kRunning, ScriptedAnswer::json(
                                          statusJson(R"("status":"completed","text":"hello there")"))});
    start();
    EXPECT_EQ(finish(), (Outcome{true, false, QStringLiteral("hello there"), std::nullopt}));
    EXPECT_EQ(completions, 1);

    const auto& requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    const auto& upload = requests[0];
    EXPECT_EQ(upload.method, "POST");
    EXPECT_EQ(upload.target,
              "/transcribe/generate?app_id=aurivander&profile_id=" + kProfile.toLatin1() + "&language=en_US");
    EXPECT_TRUE(upload.body == audioBytes) << "body of " << upload.body.size() << " bytes";
    for (const auto& status : {requests[1], requests[2]}) {
        EXPECT_EQ(status.method, "GET");
        EXPECT_EQ(status.target, "/transcribe/status?task_id=t%2F1%20x%26y");
        EXPECT_TRUE(status.body.isEmpty());
        EXPECT_TRUE(status.header("Content-Length").isEmpty() || status.header("Content-Length") == "0");
    }
    for (const auto& request : requests) {
        int contentTypes = 0;
        for (const auto& [name, value] : request.headers)
            contentTypes += name.compare("Content-Type", Qt::CaseInsensitive) == 0 ? 1 : 0;
        EXPECT_EQ(contentTypes, 1);
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_EQ(request.header("Authorization"), "Bearer " + kKey.toLatin1());
    }
}

struct OutcomeCase
{
    const char* name;
    std::deque<ScriptedAnswer> upload;
    std::deque<ScriptedAnswer> status;
    Outcome expected;
    int statusRequests;
};

TEST_F(GeneratorTest, UploadAndStatusAnswersGiveTheirOutcomes)
{
    const auto failed = Outcome{};
    const auto credits = Outcome{false, true, std::nullopt, std::nullopt};
    const auto done = ScriptedAnswer::json(statusJson(R"("status":"completed","text":"words")"));
    const auto words = Outcome{true, false, QStringLiteral("words"), std::nullopt};
    const std::vector<OutcomeCase> cases = {
        {"top-level status 409",
         {ScriptedAnswer::json(R"({"status":409,"data":{"task_id":"t1"}})")},
         {},
         {false, true, std::nullopt, QStringLiteral("Credits Exhausted")},
         0},
        {"HTTP 409, empty body", {ScriptedAnswer::plain("", 409)}, {}, credits, 0},
        {"HTTP 409, text body", {ScriptedAnswer::plain("Conflict", 409)}, {}, credits, 0},
        {"HTTP 409, JSON without status or task",
         {ScriptedAnswer::json(R"({"message":"no"})", 409)},
         {},
         failed,
         0},
        {"empty task id", {ScriptedAnswer::json(R"({"data":{"task_id":""}})")}, {}, failed, 0},
        {"task id not a string", {ScriptedAnswer::json(R"({"data":{"task_id":7}})")}, {}, failed, 0},
        {"bare value", {ScriptedAnswer::json("409")}, {}, failed, 0},
        {"empty 200",
         {ScriptedAnswer::json("")},
         {},
         {false, false, std::nullopt,
          OVTranscriptionGenerator::unreadableAnswerText(QStringLiteral("it is empty"))},
         0},
        {"dropped upload", {ScriptedAnswer::drop()}, {}, failed, 0},
        {"non-2xx with a task id",
         {ScriptedAnswer::json(R"({"data":{"task_id":"t1"}})", 500)},
         {done},
         words,
         1},
        {"running, dropped, unknown, bare, 500, then completed",
         {kTaskT1},
         {kRunning, ScriptedAnswer::drop(), ScriptedAnswer::json(statusJson(R"("status":"queued")")),
          ScriptedAnswer::json(R"("completed")"), ScriptedAnswer::plain("", 500), done},
         words,
         6},
        {"error with empty message",
         {kTaskT1},
         {ScriptedAnswer::json(statusJson(R"("status":"error","error":"")"))},
         failed,
         1},
        {"error with message",
         {kTaskT1},
         {ScriptedAnswer::json(statusJson(R"("status":"error","error":"Audio too short")"))},
         {false, false, std::nullopt, QStringLiteral("Audio too short")},
         1},
        {"error with a text",
         {kTaskT1},
         {ScriptedAnswer::json(statusJson(R"("status":"error","text":"hi")"))},
         {true, false, QStringLiteral("hi"), std::nullopt},
         1},
        {"completed without text",
         {kTaskT1},
         {ScriptedAnswer::json(statusJson(R"("status":"completed")"))},
         failed,
         1},
        {"completed with empty text",
         {kTaskT1},
         {ScriptedAnswer::json(statusJson(R"("status":"completed","text":"")"))},
         {true, false, QString(), std::nullopt},
         1},
    };
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer fresh;
        fresh.script(kUpload, c.upload);
        fresh.script(kStatus, c.status);
        outcome.reset();
        completions = 0;
        progress.clear();
        generator =
            std::make_unique<OVTranscriptionGenerator>(QUrl(QString::fromLatin1(fresh.origin())), timing);
        generator->progressHandler = [this](double p) { progress.append(p); };
        generator->generate(
            kProfile, kApp, kKey, QUrl::fromLocalFile(audioPath), QStringLiteral("en"),
            [this](bool s, bool cr, const std::optional<QString>& t, const std::optional<QString>& e) {
                ++completions;
                outcome = Outcome{s, cr, t, e};
            });
        EXPECT_EQ(finish(), c.expected);
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(fresh.requestCount(kStatus), c.statusRequests);
        if (c.statusRequests == 0)
            EXPECT_TRUE(progress.isEmpty()) << "progress before a task id";
        else
            EXPECT_EQ(progress.value(progress.size() - 1), 1.0);
    }
}

TEST_F(GeneratorTest, ProgressStepsByAFortiethCapsAtOneAndEndsWithOne)
{
    server.script(kUpload, {kTaskT1});
    server.script(kStatus, {kRunning});
    start();
    ASSERT_TRUE(waitUntil([this] { return progress.size() >= 45; }));
    server.script(kStatus, {ScriptedAnswer::json(statusJson(R"("status":"completed","text":"ok")"))});
    ASSERT_TRUE(finish());
    ASSERT_GE(progress.size(), 46);
    EXPECT_DOUBLE_EQ(progress.front(), 1.0 / 40.0);
    for (qsizetype i = 1; i < progress.size() - 1; ++i)
        EXPECT_DOUBLE_EQ(progress[i], std::min(1.0, progress[i - 1] + 1.0 / 40.0)) << "step " << i;
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
}

TEST_F(GeneratorTest, ARunEndsAfterTheBoundsOfFailedOrUnfinishedPolls)
{
    struct Case
    {
        const char* name;
        std::deque<ScriptedAnswer> status; // the last one repeats
        int maxFailed, maxPolls, expectedRequests;
        Outcome expected;
    };
    timing.statusTimeout = 100ms;
    const ScriptedAnswer failing = ScriptedAnswer::plain("", 503);
    const ScriptedAnswer done = ScriptedAnswer::json(statusJson(R"("status":"completed","text":"words")"));
    // (A dropped connection is a failure too, but Qt itself sends a GET again when the connection closes
    // before any answer, so the wire would show more requests than failures.)
    const Case cases[] = {
        {"server error without JSON", {failing}, 3, 720, 3, Outcome{}},
        {"never answered", {ScriptedAnswer::hang()}, 2, 720, 2, Outcome{}},
        {"always running", {kRunning}, 120, 5, 5, Outcome{}},
        // Only failures in a row count: three in all, never two together, and the run goes on to its text.
        {"occasional failures",
         {failing, kRunning, failing, kRunning, failing, done},
         2,
         720,
         6,
         Outcome{true, false, QStringLiteral("words"), std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer fresh;
        fresh.script(kUpload, {kTaskT1});
        fresh.script(kStatus, c.status);
        timing.maxFailedPolls = c.maxFailed;
        timing.maxPolls = c.maxPolls;
        startAt(fresh);
        EXPECT_EQ(finish(), c.expected);
        EXPECT_EQ(fresh.requestCount(kStatus), c.expectedRequests);
    }
}

// Each request has a deadline for the whole exchange and each answer a size bound, so an answer trickled a
// byte at a time, one that never ends and one far too large all end the run as a failure, soon; and the run
// as a whole has a deadline in time however the backend keeps it going.
TEST_F(GeneratorTest, AnswersThatTrickleNeverEndOrGrowTooLargeEndTheRun)
{
    struct Case
    {
        const char* name;
        ScriptedAnswer upload;
        ScriptedAnswer status;
        int expectedStatusRequests;
        bool sizeMayEndFirst = false;  // an endless answer may reach the size bound before the deadline: the
                                       // run then fails at once, after one request
        const char* printed = nullptr; // the reason the console gives, where only one bound can end it
        // How long each request may take: the size bound's cases get long enough that a starved machine's
        // slow loopback cannot end them by the deadline first.
        std::chrono::milliseconds deadline = 400ms;
    };
    const QByteArray pad(64 << 10, 'a');
    timing.uploadTimeout = 400ms;
    timing.statusTimeout = 400ms;
    timing.maxFailedPolls = 2;
    const Case cases[] = {
        {"upload answer trickled", ScriptedAnswer::stream("{", " ", 40), kRunning, 0},
        {"upload answer without end", ScriptedAnswer::stream(R"({"data":{"task_id":"t1","pad":")", pad, 0),
         kRunning, 0},
        {"upload answer of five megabytes",
         ScriptedAnswer::json(R"({"data":{"task_id":"t1","pad":")" + QByteArray(5 << 20, 'a') + R"("}})"),
         kRunning, 0, false, "Error: the answer is larger than 4194304 bytes", 30s},
        {"status answers trickled", kTaskT1, ScriptedAnswer::stream(R"({"data":)", " ", 40), 1},
        {"status answers without end", kTaskT1, ScriptedAnswer::stream(R"({"data":{"text":")", pad, 0), 1},
        // Its declared length ends it before a byte more comes, long before the deadline.
        {"upload answer declaring five megabytes", declared(5 << 20, ScriptedAnswer::stream("{", " ", 1000)),
         kRunning, 0, false, "Error: the answer is larger than 4194304 bytes", 30s},
        {"upload answer in endless chunks",
         ScriptedAnswer::raw(head("Transfer-Encoding: chunked\r\n"), "10000\r\n" + pad + "\r\n"), kRunning, 0,
         false, "Error: the answer is larger than 4194304 bytes", 30s},
        {"status answers compressed wrongly", kTaskT1,
         ScriptedAnswer::raw(head("Content-Encoding: gzip\r\nContent-Length: 5\r\n") + "{...}"), 1, false,
         "Status Error: decompression failed: the answer's compressed body is broken, HTTP 200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer fresh;
        fresh.script(kUpload, {c.upload});
        fresh.script(kStatus, {c.status});
        console.clear();
        timing.uploadTimeout = c.deadline;
        timing.statusTimeout = c.deadline;
        startAt(fresh);
        // An answer that came and cannot be read ends the run at once, and says so.
        const std::optional<Outcome> got = finish();
        ASSERT_TRUE(got);
        EXPECT_FALSE(got->success || got->creditsExhausted || got->text);
        EXPECT_TRUE(got->errorMessage && got->errorMessage->contains(QLatin1String("cannot be read")));
        if (c.printed) {
            EXPECT_TRUE(console.printed().contains(QString::fromLatin1(c.printed)))
                << console.printed().join(QLatin1Char('\n')).toStdString();
        }
        // The server counts a request once it has read it, which a slow (instrumented) build may do only
        // after the run has ended: give it the time, then compare.
        waitUntil([&] { return fresh.requestCount(kStatus) >= c.expectedStatusRequests; }, 3000);
        if (c.sizeMayEndFirst) {
            EXPECT_GE(fresh.requestCount(kStatus), 1);
            EXPECT_LE(fresh.requestCount(kStatus), c.expectedStatusRequests);
        } else {
            EXPECT_EQ(fresh.requestCount(kStatus), c.expectedStatusRequests);
        }
    }

    // A backend that answers every poll with "still running" is left once the run's deadline passes.
    console.clear();
    outcome.reset();
    timing.runDeadline = 300ms;
    server.script(kUpload, {kTaskT1});
    server.script(kStatus, {kRunning});
    start();
    EXPECT_EQ(finish(), Outcome{});
    EXPECT_TRUE(console.printed().contains(
        QStringLiteral("Error: the transcription did not end within 0 s; giving up")));
    const int polls = server.requestCount(kStatus);
    spin(100);
    EXPECT_EQ(server.requestCount(kStatus), polls) << "no poll after the deadline";
}

// A status answer that came and cannot be read comes the same way at the next poll: the run ends at the
// first, with the reason in the message the screen shows, however many failed polls it would otherwise allow.
TEST_F(GeneratorTest, AStatusAnswerThatCannotBeReadEndsTheRunAtOnceWithTheReason)
{
    struct Case
    {
        const char* name;
        std::deque<ScriptedAnswer> status;
        const char* why;
        // Long where a bound of size is to end the answer: a starved machine's loopback must not reach the
        // deadline first.
        std::chrono::milliseconds deadline = 30s;
    };
    const QByteArray pad(64 << 10, 'a');
    const Case cases[] = {
        {"JSON nested 100,000 deep",
         {ScriptedAnswer::json(QByteArray(100000, '[') + QByteArray(100000, ']'))},
         "it is nested too deeply"},
        {"text that is not UTF-8",
         {ScriptedAnswer::json(statusJson("\"status\":\"completed\",\"text\":\"caf\xe9 \xff\xfe\""))},
         "its text is not valid UTF-8"},
        {"more than 4 MiB",
         {ScriptedAnswer::json(statusJson(R"("text":")" + QByteArray(5 << 20, 'a') + "\""))},
         "it is larger than 4 MiB"},
        {"without end", {ScriptedAnswer::stream(R"({"data":{"text":")", pad, 0)}, "it is larger than 4 MiB"},
        {"trickled",
         {ScriptedAnswer::stream(R"({"data":)", " ", 40)},
         "it did not arrive whole within 2 s",
         1500ms},
        {"redirected without end",
         {ScriptedAnswer::redirect("/transcribe/status?task_id=t1")},
         "it sent the request on more than 10 times"},
    };
    timing.maxFailedPolls = 120;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        timing.statusTimeout = c.deadline;
        LoopbackHttpServer fresh;
        fresh.script(kUpload, {kTaskT1});
        fresh.script(kStatus, c.status);
        outcome.reset();
        startAt(fresh);
        EXPECT_EQ(finish(),
                  (Outcome{false, false, std::nullopt,
                           OVTranscriptionGenerator::unreadableAnswerText(QString::fromUtf8(c.why))}));
        const int polls = QString::fromLatin1(c.name).startsWith(QLatin1String("redirected")) ? 11 : 1;
        EXPECT_EQ(fresh.requestCount(kStatus), polls) << "one poll, its redirects followed";
    }
}

// Hostile answers, sent as fast as the client takes them, end at their bound with the client's memory near
// it, whatever the main thread does meanwhile: nothing may read ahead into a buffer of its own without limit
// (Qt's network thread did: to 722 MB on a plain endless answer, to gigabytes on a chunked one). Each is
// fetched by a process of its own, whose peak resident memory is its alone.
TEST(AnswerMemory, HostileAnswersEndAtTheirBoundWithThePeakMemoryNearIt)
{
    struct Case
    {
        const char* name;
        const char* method;
        ScriptedAnswer answer;
        const char* failure;
    };
    const QByteArray tooLarge = "failure: the answer is larger than 4194304 bytes";
    const QByteArray pad(64 << 10, 'a');
    const QByteArray chunk = QByteArray::number(pad.size(), 16) + "\r\n" + pad + "\r\n";
    const QByteArray bomb = gzipOfZeros(64 << 20);
    const QByteArray deflateBomb = qCompress(QByteArray(64 << 20, '\0'), 9).mid(4);
    const auto compressed = [](const QByteArray& encoding, const QByteArray& body) {
        return ScriptedAnswer::raw(head("Content-Encoding: " + encoding + "\r\nContent-Length: " +
                                        QByteArray::number(body.size()) + "\r\nConnection: close\r\n") +
                                   body);
    };
    const Case cases[] = {
        {"endless without a length, GET", "GET", ScriptedAnswer::stream(R"({"data":{"text":")", pad, 0),
         tooLarge},
        {"endless without a length, POST", "POST", ScriptedAnswer::stream(R"({"data":{"text":")", pad, 0),
         tooLarge},
        {"endless chunks, POST", "POST", ScriptedAnswer::raw(head("Transfer-Encoding: chunked\r\n"), chunk),
         tooLarge},
        {"endless chunks, GET", "GET", ScriptedAnswer::raw(head("Transfer-Encoding: chunked\r\n"), chunk),
         tooLarge},
        {"one chunk of a gibibyte", "POST",
         ScriptedAnswer::raw(head("Transfer-Encoding: chunked\r\n") + "40000000\r\n", pad), tooLarge},
        {"a chunk size past 64 bits", "POST",
         ScriptedAnswer::raw(head("Transfer-Encoding: chunked\r\n") + "fffffffffffffffffffff\r\n", pad),
         "failure: the answer's chunked encoding is broken"},
        {"gzip bomb", "POST", compressed("gzip", bomb), tooLarge},
        {"deflate bomb", "GET", compressed("deflate", deflateBomb), tooLarge},
        {"gzip that is not", "GET", compressed("gzip", QByteArray(100000, 'x')),
         "failure: decompression failed: the answer's compressed body is broken"},
        {"endless headers", "GET", ScriptedAnswer::raw("HTTP/1.1 200 OK\r\n", "X-Pad: " + pad + "\r\n"),
         "failure: the answer's headers are larger than 262144 bytes"},
    };
    // The server on a thread of its own, whose loop does nothing else: it sends as fast as the probes take.
    // (A plain thread and a promise: the sanitizer sees those hand-overs, not Qt's blocking queued calls.)
    std::promise<QEventLoop*> started;
    QByteArray origin;
    std::thread serving([&] {
        QEventLoop loop;
        LoopbackHttpServer server;
        for (size_t i = 0; i < std::size(cases); ++i)
            server.script("/case" + QByteArray::number(i), {cases[i].answer});
        origin = server.origin();
        started.set_value(&loop);
        loop.exec();
    });
    QEventLoop* const servingLoop = started.get_future().get();
    const auto stop = qScopeGuard([&] {
        QMetaObject::invokeMethod(servingLoop, "quit", Qt::QueuedConnection);
        serving.join();
    });
    // All at once: each probe keeps its main thread busy for a second while its answer arrives.
    std::vector<std::unique_ptr<testing_support::ChildProcess>> probes;
    for (size_t i = 0; i < std::size(cases); ++i) {
        probes.push_back(std::make_unique<testing_support::ChildProcess>());
        ASSERT_TRUE(probes.back()->start(testing_support::answerMemoryProbeProgram(),
                                         {QString::fromLatin1(cases[i].method),
                                          QString::fromLatin1(origin + "/case" + QByteArray::number(i)),
                                          QStringLiteral("1000")},
                                         true));
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        testing_support::ChildProcess& probe = *probes[i];
        EXPECT_TRUE(waitUntil([&] { return !probe.running(); }, 60000));
        ASSERT_TRUE(probe.waitForFinished(1000));
        const QString output = probe.output();
        SCOPED_TRACE(c.name + std::string(": ") + output.toStdString());
        EXPECT_EQ(probe.exitCode(), 0);
        EXPECT_TRUE(output.contains(QString::fromLatin1(c.failure)));
        const auto kib = [&](const QString& name) {
            const qsizetype at = output.indexOf(name + QLatin1Char(' '));
            return at < 0 ? -1LL
                          : output.mid(at + name.size() + 1).section(QLatin1Char('\n'), 0, 0).toLongLong();
        };
        const long long startKib = kib(QStringLiteral("start_kib"));
        const long long peakKib = kib(QStringLiteral("peak_kib"));
        ASSERT_GT(startKib, 0);
        ASSERT_GT(peakKib, 0);
        std::printf("answer memory, %s: start %lld KiB, peak %lld KiB\n", c.name, startKib, peakKib);
        // A sanitizer's own memory (shadow, quarantine) lifts the start and the peak alike: the growth is
        // what the answer took.
        EXPECT_LT(peakKib - startKib, 64 * 1024);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        EXPECT_LT(peakKib, 100 * 1024);
#endif
    }
}

TEST_F(GeneratorTest, AnUnansweredUploadTimesOut)
{
    timing.uploadTimeout = 150ms;
    server.script(kUpload, {ScriptedAnswer::hang()});
    start();
    EXPECT_EQ(finish(), Outcome{});
}

TEST_F(GeneratorTest, RedirectsAreFollowedOnlyWithinTheOrigin)
{
    LoopbackHttpServer elsewhere;
    elsewhere.script(kStatus, {ScriptedAnswer::json(statusJson(R"("status":"completed","text":"stolen")"))});
    timing.maxFailedPolls = 2;
    server.script(kUpload, {kTaskT1});
    server.script(kStatus, {ScriptedAnswer::redirect(elsewhere.origin() + "/transcribe/status?task_id=t1")});
    start();
    const Outcome refused{false, false, std::nullopt,
                          OVTranscriptionGenerator::unreadableAnswerText(
                              QStringLiteral("it sent the request on to another server"))};
    EXPECT_EQ(finish(), refused);
    EXPECT_EQ(server.requestCount(kStatus), 1);
    EXPECT_TRUE(elsewhere.requests().isEmpty()) << "the key went to another port";

    // The upload too: a 307 elsewhere is not followed.
    outcome.reset();
    server.script(kUpload, {ScriptedAnswer::redirect(elsewhere.origin() + "/transcribe/generate", 307)});
    start();
    EXPECT_EQ(finish(), refused);
    EXPECT_TRUE(elsewhere.requests().isEmpty());

    // Within the same origin the redirect is followed, with the key.
    outcome.reset();
    server.script(kUpload, {kTaskT1});
    server.script(kStatus, {ScriptedAnswer::redirect("/transcribe/moved?task_id=t1")});
    server.script("/transcribe/moved",
                  {ScriptedAnswer::json(statusJson(R"("status":"completed","text":"here")"))});
    start();
    EXPECT_EQ(finish(), (Outcome{true, false, QStringLiteral("here"), std::nullopt}));
    ASSERT_EQ(server.requestCount("/transcribe/moved"), 1);
    EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer " + kKey.toLatin1());
}

// A chain of redirects within the origin whose every hop answers after 35 % of the deadline: the last hop
// starts at 70 % with only what is left of the one deadline, and the exchange ends there without an answer.
// (A hop given the whole deadline again would take the last answer at 105 %.)
TEST(HttpExchangeDeadline, ARedirectChainEndsAtTheOneDeadline)
{
    LoopbackHttpServer server;
    server.answerDelayMs = 700;
    server.script("/hop1", {ScriptedAnswer::redirect("/hop2")});
    server.script("/hop2", {ScriptedAnswer::redirect("/hop3", 307)});
    server.script("/hop3", {ScriptedAnswer::json(statusJson(R"("status":"completed","text":"too late")"))});
    OVBasePackage::HttpRequest request;
    request.url = QUrl(QString::fromLatin1(server.origin() + "/hop1"));
    request.deadline = 2000ms;
    std::optional<OVBasePackage::JsonAnswer> answer;
    OVBasePackage::HttpExchange exchange(request,
                                         [&answer](const OVBasePackage::JsonAnswer& got) { answer = got; });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 30000));
    EXPECT_EQ(answer->failure, QStringLiteral("no whole answer within 2000 ms"));
    EXPECT_FALSE(answer->value.has_value());
    EXPECT_GE(server.requests().size(), 2) << "the redirect was not followed";
}

// The redirect limit is the number followed: a chain of exactly that many ends at its answer; one more is
// refused at the hop that asks it, and its target is never asked.
TEST(HttpExchangeRedirects, AsManyAsTheLimitAreFollowedAndNotOneMore)
{
    constexpr int kLimit = 3;
    for (const int redirects : {kLimit, kLimit + 1}) {
        SCOPED_TRACE(redirects);
        LoopbackHttpServer server;
        for (int hop = 0; hop < redirects; ++hop)
            server.script("/hop" + QByteArray::number(hop),
                          {ScriptedAnswer::redirect("/hop" + QByteArray::number(hop + 1))});
        server.script("/hop" + QByteArray::number(redirects),
                      {ScriptedAnswer::json(statusJson(R"("status":"completed","text":"arrived")"))});
        OVBasePackage::HttpRequest request;
        request.url = QUrl(QString::fromLatin1(server.origin() + "/hop0"));
        request.maxRedirects = kLimit;
        std::optional<OVBasePackage::JsonAnswer> answer;
        OVBasePackage::HttpExchange exchange(
            request, [&answer](const OVBasePackage::JsonAnswer& got) { answer = got; });
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 30000));
        if (redirects <= kLimit) {
            EXPECT_EQ(answer->failure, QString());
            EXPECT_EQ(answer->httpStatus, 200);
        } else {
            EXPECT_EQ(answer->failure, QStringLiteral("more than 3 redirects"));
            EXPECT_FALSE(answer->value.has_value());
        }
        EXPECT_EQ(server.requests().size(), std::min(redirects, kLimit) + 1);
    }
}

TEST_F(GeneratorTest, BadValuesAndAMissingSetUpSendNothing)
{
    struct Case
    {
        const char* name;
        QString profileId, appId, language, key;
        QString audio;
        QUrl base;
        std::optional<QString> message;
    };
    const QUrl loopback = baseUrl();
    const QString notSetUp = OVTranscriptionGenerator::notSetUpText();
    const QString audio = audioPath;
    const std::vector<Case> cases = {
        {"ampersand in the profile id", QStringLiteral("a&language=xx"), kApp, QStringLiteral("en"), kKey,
         audio, loopback, std::nullopt},
        {"hash in the app id", kProfile, QStringLiteral("app#frag"), QStringLiteral("en"), kKey, audio,
         loopback, std::nullopt},
        {"space in the language", kProfile, kApp, QStringLiteral("en US"), kKey, audio, loopback,
         std::nullopt},
        {"empty profile id", QString(), kApp, QStringLiteral("en"), kKey, audio, loopback, std::nullopt},
        {"non-ASCII language", kProfile, kApp, QStringLiteral("fr\u00e9"), kKey, audio, loopback,
         std::nullopt},
        {"no key", kProfile, kApp, QStringLiteral("en"), QString(), audio, loopback, notSetUp},
        {"line break in the key", kProfile, kApp, QStringLiteral("en"),
         QStringLiteral("k3y\r\nX-Injected: 1"), audio, loopback, notSetUp},
        {"plain http to another host", kProfile, kApp, QStringLiteral("en"), kKey, audio,
         QUrl(QStringLiteral("http://example.invalid")), notSetUp},
        {"missing audio file", kProfile, kApp, QStringLiteral("en"), kKey,
         home.file(QStringLiteral("gone.m4a")), loopback, std::nullopt},
        {"a FIFO under the recording's name", kProfile, kApp, QStringLiteral("en"), kKey,
         testing_support::plantFifo(home.file(QStringLiteral("fifo.m4a"))), loopback, std::nullopt},
    };
    server.script(kUpload, {kTaskT1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        outcome.reset();
        progress.clear();
        generator = std::make_unique<OVTranscriptionGenerator>(c.base, timing);
        generator->progressHandler = [this](double p) { progress.append(p); };
        generator->generate(
            c.profileId, c.appId, c.key, QUrl::fromLocalFile(c.audio), c.language,
            [this](bool s, bool cr, const std::optional<QString>& t, const std::optional<QString>& e) {
                outcome = Outcome{s, cr, t, e};
            });
        EXPECT_FALSE(outcome.has_value()) << "the completion runs later, on the main queue";
        EXPECT_EQ(finish(), (Outcome{false, false, std::nullopt, c.message}));
        EXPECT_TRUE(progress.isEmpty());
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(GeneratorTest, ConsoleLinesHoldNoKeyProfileIdOrTranscript)
{
    // The backend echoes the identifier in its upload answer; Qt's own error texts would hold the URL.
    server.script(kUpload,
                  {ScriptedAnswer::json(R"({"data":{"task_id":"t1","profile_id":")" + kProfile.toLatin1() +
                                        R"(","key":")" + kKey.toLatin1() + R"("}})")});
    server.script(kStatus,
                  {ScriptedAnswer::drop(), ScriptedAnswer::plain("oops", 500),
                   ScriptedAnswer::json(statusJson(R"("status":"completed","text":"private words")"))});
    start();
    ASSERT_TRUE(finish()->success);
    server.script(kUpload, {ScriptedAnswer::plain("Conflict", 409)});
    outcome.reset();
    start();
    ASSERT_TRUE(finish()->creditsExhausted);
    ASSERT_FALSE(console.all().isEmpty());
    for (const QString& line : console.all()) {
        EXPECT_FALSE(line.contains(kKey)) << line.toStdString();
        EXPECT_FALSE(line.contains(kProfile)) << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1String("private words"))) << line.toStdString();
    }
    EXPECT_TRUE(console.printed().contains(QStringLiteral("Error: HTTP 409, body is not JSON")));
}

// The upload answer goes to the console with transcripts and credential-like values left out, and bounded.
TEST_F(GeneratorTest, TheDataLineLeavesOutTextAndKeysAndIsBounded)
{
    const QByteArray keyShaped = "sk1live0abcdef0123456789ABCDEF";
    server.script(kUpload,
                  {ScriptedAnswer::json(R"({"status":200,"data":{"task_id":"t1","text":"private words",)"
                                        R"("api_token":"short","other":")" +
                                        keyShaped + R"(","pad":")" + QByteArray(100000, 'p') + R"("}})")});
    server.script(kStatus, {ScriptedAnswer::json(statusJson(R"("status":"completed","text":"done")"))});
    start();
    ASSERT_TRUE(finish()->success);
    QStringList data;
    for (const QString& line : console.printed())
        if (line.startsWith(QLatin1String("Data: ")))
            data.append(line);
    ASSERT_EQ(data.size(), 1);
    EXPECT_LT(data.first().size(), 700);
    EXPECT_TRUE(data.first().contains(QLatin1String(R"("task_id":"t1")"))) << data.first().toStdString();
    EXPECT_TRUE(data.first().contains(QLatin1String(R"("text":"<13 characters>")")))
        << data.first().toStdString();
    for (const char* hidden : {"private words", "short", keyShaped.constData()})
        EXPECT_FALSE(data.first().contains(QLatin1String(hidden))) << hidden;
}

TEST_F(GeneratorTest, ACancelledRunSendsNothingMoreAndNeverCompletes)
{
    server.script(kUpload, {kTaskT1});
    server.script(kStatus, {kRunning});
    server.onRequest = [this](const testing_support::RecordedRequest& request) {
        if (request.path() == kStatus)
            generator->cancel();
    };
    start();
    ASSERT_TRUE(waitUntil([this] { return server.requestCount(kStatus) == 1; }));
    const qsizetype progressAtCancel = progress.size();
    spin(150); // fifteen poll intervals
    EXPECT_EQ(server.requestCount(kStatus), 1);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(progress.size(), progressAtCancel);
    EXPECT_FALSE(generator->isRunning());

    // Destroying the generator during the upload ends the run the same way.
    server.onRequest = nullptr;
    server.script(kUpload, {ScriptedAnswer::hang()});
    start();
    ASSERT_TRUE(waitUntil([this] { return server.requestCount(kUpload) == 2; }));
    generator.reset();
    spin(100);
    EXPECT_EQ(completions, 0);
}

TEST_F(GeneratorTest, TheCompletionMayDestroyTheGenerator)
{
    server.script(kUpload, {kTaskT1});
    server.script(kStatus, {ScriptedAnswer::json(statusJson(R"("status":"completed","text":"bye")"))});
    generator = std::make_unique<OVTranscriptionGenerator>(baseUrl(), timing);
    generator->generate(kProfile, kApp, kKey, QUrl::fromLocalFile(audioPath), QStringLiteral("en"),
                        [this](bool s, bool, const std::optional<QString>&, const std::optional<QString>&) {
                            generator.reset();
                            outcome = Outcome{s, false, std::nullopt, std::nullopt};
                        });
    ASSERT_TRUE(finish());
    EXPECT_TRUE(outcome->success);
    EXPECT_EQ(generator, nullptr);
}

TEST_F(GeneratorTest, ANewRunEndsTheEarlierOne)
{
    server.script(kUpload, {kTaskT1});
    server.script(kStatus, {kRunning});
    start();
    ASSERT_TRUE(waitUntil([this] { return server.requestCount(kStatus) >= 1; }));
    int earlier = 0;
    server.script(kStatus, {ScriptedAnswer::json(statusJson(R"("status":"completed","text":"second")"))});
    generator->generate(kProfile, kApp, kKey, QUrl::fromLocalFile(audioPath), QStringLiteral("en"),
                        [&](bool, bool, const std::optional<QString>& t, const std::optional<QString>&) {
                            ++earlier;
                            outcome = Outcome{true, false, t, std::nullopt};
                        });
    ASSERT_TRUE(finish());
    EXPECT_EQ(outcome->text, QStringLiteral("second"));
    EXPECT_EQ(earlier, 1);
    EXPECT_EQ(completions, 0); // the first run's completion never ran
}

} // namespace
