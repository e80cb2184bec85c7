/*
 * Runs one transcription at a time against the backend. generate() checks the setup, the query
 * values and the audio file, then POSTs the file. uploadFinished reads a task id and starts
 * polling through checkStatus, statusFinished and scheduleStatus until the task completes or
 * errors, or until the poll limit, the failure limit or the run deadline ends it. A run counter,
 * raised by generate() and cancel(), tags every queued callback and exchange answer, so those of
 * an ended run are dropped. While polling, progress is simulated by a timer that ticks toward
 * kTicksToFull. Results reach the caller through deliver(), posted to the main queue, and console
 * lines pass through forConsole.
 */
#include "export/transcription_generator.h"

#include "export/json_answer.h"
#include "export/transcription_backend.h"
#include "platform/core/console.h"
#include "platform/core/main_queue.h"
#include "platform/core/regular_file.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <climits>

namespace OVBasePackage {

namespace {

using platform::Console;

// While polling, progress reaches 1.0 after 40 ticks of the progress timer, or when finishTask
// reports it; after 10 ticks the handler gets 0.25.
constexpr double kTicksToFull = 40.0;
// A "Data:" console line shows at most this many characters of an answer.
constexpr qsizetype kMaxConsoleAnswer = 600;
// and of any one string in it.
constexpr qsizetype kMaxConsoleString = 160;

int milliseconds(std::chrono::milliseconds duration)
{
    // Counts above INT_MAX milliseconds are clamped to it so the int interval QTimer takes cannot
    // overflow; negative counts are not clamped.
    return static_cast<int>(std::min<std::chrono::milliseconds::rep>(duration.count(), INT_MAX));
}

QString compactJson(const QJsonValue& value)
{
    // The value is wrapped in a one-element array because a QJsonDocument holds only an object or
    // an array; the brackets are then cut, so the string ab prints as "ab" with its quotes.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

// Whether a member name or a string looks like a credential: such values never reach the console.
bool isSecretName(const QString& name)
{
    // Words match as substrings ignoring case, so names such as "api_key", "Authorization" or
    // "accessToken" count, and so does "keyword".
    static const char* const words[] = {"key", "token", "secret", "password", "auth", "bearer"};
    for (const char* word : words)
        if (name.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    return false;
}

// A 32-character string mixing letters and digits with no space is key-shaped; a sentence with
// spaces, or a long run of digits alone, is not.
bool isKeyShaped(const QString& text)
{
    // A long run of token characters with letters and digits mixed: an API key, a token, a hash.
    if (text.size() < 24)
        return false;
    bool letter = false;
    bool digit = false;
    for (const QChar c : text) {
        if (c.isSpace())
            return false;
        letter = letter || c.isLetter();
        digit = digit || c.isDigit();
    }
    return letter && digit;
}

// A copy of an answer fit for the console: transcripts ("text") replaced by their length, credential-like
// members and values by a marker, long strings cut.
QJsonValue withoutPrivateValues(const QJsonValue& value, const QString& name = QString())
{
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        // Each member passes its own name down, so the rules below apply to a value according to
        // the member that holds it.
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = withoutPrivateValues(it.value(), it.key());
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        // Array elements take the array's member name, so each string in a "text" array is also
        // reduced to its length.
        for (qsizetype i = 0; i < array.size(); ++i)
            array[i] = withoutPrivateValues(array.at(i), name);
        return array;
    }
    // A transcript string becomes, for example, "<1200 characters>": its size stays visible but
    // its content does not.
    if (name == QLatin1String("text") && value.isString())
        return QStringLiteral("<%1 characters>").arg(value.toString().size());
    // The shape test skips members named task_id, so a long mixed-character task id stays visible
    // in the console line.
    if (isSecretName(name) ||
        (value.isString() && isKeyShaped(value.toString()) && name != QLatin1String("task_id")))
        return QStringLiteral("<redacted>");
    // Strings over 160 characters keep their first 160 characters, followed by an ellipsis.
    if (value.isString() && value.toString().size() > kMaxConsoleString)
        return value.toString().left(kMaxConsoleString) + QStringLiteral("…");
    return value;
}

// "data" of an answer object, or an empty object.
QJsonObject dataOf(const QJsonValue& value)
{
    // toObject on a non-object gives an empty object, so a missing or non-object "data" yields an
    // empty object without failing.
    return value.toObject().value(QLatin1String("data")).toObject();
}

} // namespace

OVTranscriptionGenerator::OVTranscriptionGenerator(QObject* parent)
    : OVTranscriptionGenerator(TranscriptionBackend::baseUrl(), TranscriptionTiming{}, parent)
{
}

OVTranscriptionGenerator::OVTranscriptionGenerator(const QUrl& baseUrl, const TranscriptionTiming& timing,
                                                   QObject* parent)
    : QObject(parent), baseUrl_(baseUrl), timing_(timing)
{
    // The progress timer repeats, while the run and poll timers are single-shot.
    progressTimer_.setInterval(milliseconds(timing_.progressTick));
    connect(&progressTimer_, &QTimer::timeout, this, [this] { incrementProgress(); });
    runTimer_.setSingleShot(true);
    connect(&runTimer_, &QTimer::timeout, this, [this] { runDeadlinePassed(); });
    pollTimer_.setSingleShot(true);
    connect(&pollTimer_, &QTimer::timeout, this, [this] {
        // Taking the poll out first means that a cancel() or deadline which cleared pendingPoll_
        // before the timer fired leaves nothing to run, and a stored poll runs at most once.
        auto poll = std::exchange(pendingPoll_, nullptr);
        if (poll)
            poll();
    });
}

OVTranscriptionGenerator::~OVTranscriptionGenerator()
{
    // Cancelling raises run_, so any report or completion posted earlier is skipped, and the open
    // exchange is released.
    cancel();
}

QString OVTranscriptionGenerator::creditsExhaustedText()
{
    return QCoreApplication::translate("OVBasePackage", "Credits Exhausted");
}

QString OVTranscriptionGenerator::unreadableAnswerText(const QString& why)
{
    return QCoreApplication::translate("OVBasePackage",
                                       "The transcription service sent an answer that cannot be read (%1). "
                                       "Please try again later.")
        .arg(why);
}

QString OVTranscriptionGenerator::notSetUpText()
{
    return QCoreApplication::translate("OVBasePackage", "Transcription is not set up.");
}

void OVTranscriptionGenerator::reportProgress(double fraction)
{
    // The guarded pointer and the run number make a report queued before cancel(), a new
    // generate() or destruction do nothing.
    platform::MainQueue::post(nullptr, [self = QPointer(this), run = run_, fraction] {
        if (!self || self->run_ != run)
            return;
        const auto handler = self->progressHandler; // a copy: the handler may destroy the generator
        if (handler)
            handler(fraction);
    });
}

void OVTranscriptionGenerator::incrementProgress()
{
    // Clamped at the maximum, so ticks after the last one keep reporting 1.0 until the progress
    // timer is stopped.
    progressCounter_ = std::min(progressCounter_ + 1.0, progressCounterMaximum_);
    reportProgress(progressCounter_ / progressCounterMaximum_);
}

void OVTranscriptionGenerator::generate(const QString& profileId, const QString& appId,
                                        const QString& backendKey, const QUrl& audioURL,
                                        const QString& language, Completion completion)
{
    // The earlier run is cancelled first, so its exchange is released and its completion never
    // fires; run_ is then raised once more for the new run.
    cancel();
    ++run_;
    running_ = true;
    audioURL_ = audioURL;
    profileId_ = profileId;
    key_ = backendKey;

    if (!TranscriptionBackend::isSetUp(baseUrl_, backendKey)) {
        // The reason goes only to the console; the caller receives notSetUpText().
        const QString reason = backendKey.isEmpty() ? QStringLiteral("no backend key")
                               : !TranscriptionBackend::isUsableKey(backendKey)
                                   ? QStringLiteral("the backend key holds characters a header cannot carry")
                                   : QStringLiteral("the backend address is missing or not https");
        failWithoutSending(reason, notSetUpText(), std::move(completion));
        return;
    }
    const std::optional<QUrl> url = TranscriptionBackend::uploadUrl(baseUrl_, appId, profileId, language);
    if (!url) {
        failWithoutSending(
            QStringLiteral("the app id, user identifier or language cannot stand in a URL query"),
            std::nullopt, std::move(completion));
        return;
    }
    // Only a regular file is sent (a FIFO under a recording's name would hold the upload for good); the
    // exchange checks the file it opens once more.
    const QString audioFile = audioURL.isLocalFile() ? audioURL.toLocalFile() : QString();
    if (audioFile.isEmpty() || !platform::RegularFile::isRegular(audioFile)) {
        failWithoutSending(QStringLiteral("the audio file cannot be read"), std::nullopt,
                           std::move(completion));
        return;
    }

    HttpRequest upload = request(*url, backendKey);
    upload.method = "POST";
    upload.bodyFile = audioFile; // streamed from the file as it is sent
    upload.deadline = timing_.uploadTimeout;
    // completion_ keeps a copy for runDeadlinePassed, while the exchange callback carries its own.
    completion_ = completion;
    // The deadline covers the whole run, the upload and the polling, and endWithoutTask or
    // finishTask stops it.
    runTimer_.start(milliseconds(timing_.runDeadline));
    exchange_ = std::make_unique<HttpExchange>(
        std::move(upload),
        [this, run = run_, backendKey, completion = std::move(completion)](const JsonAnswer& answer) {
            uploadFinished(run, answer, backendKey, completion);
        });
}

void OVTranscriptionGenerator::checkStatus(const QString& taskId, const QString& backendKey,
                                           Completion completion)
{
    const std::optional<QUrl> url = TranscriptionBackend::statusUrl(baseUrl_, taskId);
    if (!url) {
        Console::print(QStringLiteral("Status Error: the task id cannot be sent"));
        finishTask(false, std::nullopt, std::nullopt, std::move(completion));
        return;
    }
    // polls_ counts the status requests sent for this task; uploadFinished resets it, and
    // scheduleStatus compares it with maxPolls.
    ++polls_;
    HttpRequest status = request(*url, backendKey);
    status.deadline = timing_.statusTimeout;
    // The exchange extracts data.text and data.error into answer.strings, and statusFinished reads
    // the texts from there.
    status.stringsToTake = {QStringLiteral("data.text"), QStringLiteral("data.error")};
    exchange_ = std::make_unique<HttpExchange>(
        std::move(status),
        [this, run = run_, taskId, backendKey, completion = std::move(completion)](const JsonAnswer& answer) {
            statusFinished(run, answer, taskId, backendKey, completion);
        });
}

void OVTranscriptionGenerator::cancel()
{
    // Raising run_ first invalidates every queued report, completion and exchange callback of the
    // current run before anything else is stopped.
    ++run_;
    running_ = false;
    pendingPoll_ = nullptr;
    completion_ = nullptr;
    pollTimer_.stop();
    runTimer_.stop();
    stopProgress();
    abortRequests();
}

void OVTranscriptionGenerator::runDeadlinePassed()
{
    if (!running_)
        return;
    Console::print(QStringLiteral("Error: the transcription did not end within ") +
                   QString::number(timing_.runDeadline.count() / 1000) + QStringLiteral(" s; giving up"));
    // The progress timer runs only after a task id has arrived, so it tells whether the run was
    // polling (finishTask, with a final 1.0 report) or still uploading (endWithoutTask).
    const bool polling = progressTimer_.isActive();
    // The run ends here: nothing more is sent and no later answer counts.
    pendingPoll_ = nullptr;
    pollTimer_.stop();
    abortRequests();
    // With no stored completion nothing is delivered; otherwise it is taken out, so it is
    // delivered at most once from here.
    if (!completion_)
        return;
    Completion completion = std::exchange(completion_, nullptr);
    if (polling)
        finishTask(false, std::nullopt, std::nullopt, std::move(completion));
    else
        endWithoutTask(false, std::nullopt, std::move(completion));
}

HttpRequest OVTranscriptionGenerator::request(const QUrl& url, const QString& backendKey) const
{
    HttpRequest request;
    request.url = url;
    request.headers = {{"Authorization", "Bearer " + backendKey.toLatin1()}, // checked: printable ASCII
                       {"Content-Type", "application/json"}};
    request.maxAnswerBytes = kMaxAnswerBytes;
    return request; // (redirects are followed only within the origin: the key never reaches another host)
}

bool OVTranscriptionGenerator::takeAnswer(quint64 run)
{
    if (run != run_)
        return false; // the answer of an ended run
    // The finished exchange is released here, before a status request puts a new one in exchange_.
    exchange_.reset();
    return true;
}

void OVTranscriptionGenerator::uploadFinished(quint64 run, const JsonAnswer& answer,
                                              const QString& backendKey, Completion completion)
{
    if (!takeAnswer(run))
        return;
    if (!answer.value) {
        Console::print(QStringLiteral("Error: ") + answer.failure);
        // A failed exchange with HTTP status 409 counts as credits exhausted; a message for the
        // user is given only when an answer arrived that could not be read.
        endWithoutTask(answer.httpStatus == 409,
                       answer.unreadable.isEmpty() ? std::nullopt
                                                   : std::optional(unreadableAnswerText(answer.unreadable)),
                       std::move(completion));
        return;
    }
    Console::print(QStringLiteral("Data: ") + forConsole(*answer.value));
    // A 409 can also arrive inside a readable body as "status": 409; with the default -1, a
    // missing or non-number status does not match.
    if (answer.value->toObject().value(QLatin1String("status")).toInteger(-1) == 409) {
        endWithoutTask(true, creditsExhaustedText(), std::move(completion));
        return;
    }
    const QJsonValue taskId = dataOf(*answer.value).value(QLatin1String("task_id"));
    // Without a non-empty string task id, the run ends as a plain failure with no message.
    if (!taskId.isString() || taskId.toString().isEmpty()) {
        endWithoutTask(false, std::nullopt, std::move(completion));
        return;
    }
    // Progress restarts at 0 of 40 ticks, and both poll counters are reset before the first status
    // request.
    progressCounter_ = 0;
    progressCounterMaximum_ = kTicksToFull;
    progressTimer_.start();
    polls_ = 0;
    failedPollsInARow_ = 0;
    checkStatus(taskId.toString(), backendKey, std::move(completion));
}

void OVTranscriptionGenerator::statusFinished(quint64 run, const JsonAnswer& answer, const QString& taskId,
                                              const QString& backendKey, Completion completion)
{
    if (!takeAnswer(run))
        return;
    if (!answer.value) {
        Console::print(QStringLiteral("Status Error: ") + answer.failure);
        // An answer that came and cannot be read comes the same way next time: the run ends now.
        if (!answer.unreadable.isEmpty()) {
            finishTask(false, std::nullopt, unreadableAnswerText(answer.unreadable), std::move(completion));
            return;
        }
        // Only failures that gave no readable answer reach this count, and any readable answer
        // resets it to 0 below.
        if (++failedPollsInARow_ >= timing_.maxFailedPolls) {
            Console::print(QStringLiteral("Status Error: the backend did not answer ") +
                           QString::number(failedPollsInARow_) +
                           QStringLiteral(" times in a row; giving up"));
            finishTask(false, std::nullopt, std::nullopt, std::move(completion));
            return;
        }
        scheduleStatus(taskId, backendKey, std::move(completion));
        return;
    }
    failedPollsInARow_ = 0;
    const QJsonObject data = dataOf(*answer.value);
    const QJsonValue status = data.value(QLatin1String("status"));
    // Only "completed" and "error" end the task; any other status, or none, schedules another
    // poll.
    if (status == QJsonValue(QLatin1String("completed")) || status == QJsonValue(QLatin1String("error"))) {
        const QJsonValue text = data.value(QLatin1String("text"));
        const QJsonValue error = data.value(QLatin1String("error"));
        // The texts were taken out of the answer on the exchange's thread: a backend may send megabytes.
        if (text.isString()) {
            finishTask(true, answer.strings.value(QStringLiteral("data.text")), std::nullopt,
                       std::move(completion));
            return;
        }
        // An error member that is missing, not a string or empty gives a failure with no message.
        const QString message =
            error.isString() ? answer.strings.value(QStringLiteral("data.error")) : QString();
        finishTask(false, std::nullopt, message.isEmpty() ? std::nullopt : std::optional(message),
                   std::move(completion));
        return;
    }
    scheduleStatus(taskId, backendKey, std::move(completion));
}

void OVTranscriptionGenerator::scheduleStatus(const QString& taskId, const QString& backendKey,
                                              Completion completion)
{
    // The limit is checked before each wait, so at most maxPolls status requests are sent per
    // task, failed ones included. With maxPolls 3, the third unfinished answer ends the run.
    if (polls_ >= timing_.maxPolls) {
        Console::print(QStringLiteral("Status Error: the task has not finished after ") +
                       QString::number(polls_) + QStringLiteral(" status requests; giving up"));
        finishTask(false, std::nullopt, std::nullopt, std::move(completion));
        return;
    }
    // The next poll is stored instead of being bound to the timer, so cancel() and the run
    // deadline can drop it by clearing pendingPoll_.
    pendingPoll_ = [this, taskId, backendKey, completion = std::move(completion)] {
        checkStatus(taskId, backendKey, completion);
    };
    pollTimer_.start(milliseconds(timing_.pollInterval));
}

void OVTranscriptionGenerator::failWithoutSending(const QString& reason,
                                                  const std::optional<QString>& message,
                                                  Completion completion)
{
    Console::print(QStringLiteral("Error: ") + reason);
    endWithoutTask(false, message, std::move(completion));
}

void OVTranscriptionGenerator::endWithoutTask(bool creditsExhausted, const std::optional<QString>& message,
                                              Completion completion)
{
    // No final 1.0 progress report is sent here, unlike finishTask.
    runTimer_.stop();
    stopProgress();
    deliver(std::move(completion), false, creditsExhausted, std::nullopt, message);
}

void OVTranscriptionGenerator::finishTask(bool success, const std::optional<QString>& text,
                                          const std::optional<QString>& message, Completion completion)
{
    runTimer_.stop();
    stopProgress();
    // Every task end, success or failure, queues a final full-progress report.
    reportProgress(1.0);
    deliver(std::move(completion), success, false, text, message);
}

void OVTranscriptionGenerator::deliver(Completion completion, bool success, bool creditsExhausted,
                                       const std::optional<QString>& text,
                                       const std::optional<QString>& message)
{
    // Queued after any progress report of the run, and with the application as context, so the completion
    // may destroy the generator.
    platform::MainQueue::post(nullptr, [self = QPointer(this), run = run_, completion = std::move(completion),
                                        success, creditsExhausted, text, message] {
        // running_ is cleared only when the delivery belongs to the run that is still current.
        if (!self || self->run_ != run)
            return;
        self->running_ = false;
        if (completion)
            completion(success, creditsExhausted, text, message);
    });
}

void OVTranscriptionGenerator::stopProgress()
{
    progressTimer_.stop();
    progressCounter_ = 0;
}

void OVTranscriptionGenerator::abortRequests()
{
    exchange_.reset();
}

QString OVTranscriptionGenerator::redacted(QString line) const
{
    // The current run's key and profile id are replaced as literal text across the whole compacted
    // line, which catches them under member names the redaction rules miss.
    if (!key_.isEmpty())
        line.replace(key_, QStringLiteral("<key>"));
    if (!profileId_.isEmpty())
        line.replace(profileId_, QStringLiteral("<profile id>"));
    return line;
}

QString OVTranscriptionGenerator::forConsole(const QJsonValue& answer) const
{
    QString line = redacted(compactJson(withoutPrivateValues(answer)));
    // The count shown is the full length before the cut: a 900-character line keeps 600 characters
    // followed by "… (900 characters)".
    if (line.size() > kMaxConsoleAnswer)
        line = line.left(kMaxConsoleAnswer) + QStringLiteral("… (%1 characters)").arg(line.size());
    return line;
}

} // namespace OVBasePackage
