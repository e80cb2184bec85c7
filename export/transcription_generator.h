#pragma once

#include "export/http_exchange.h"
#include "export/json_answer.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace OVBasePackage {

// The client's clocks and bounds. Tests shorten them; the app uses the defaults.
struct TranscriptionTiming
{
    std::chrono::milliseconds pollInterval{5000};   // between the end of a status request and the next
    std::chrono::milliseconds progressTick{1000};   // one progress step of 1/40
    std::chrono::milliseconds uploadTimeout{60000}; // the whole upload, sending and answer, ends by then
    std::chrono::milliseconds statusTimeout{60000}; // the same for one status request
    int maxFailedPolls = 120; // status requests failing in a row before the run gives up (10 min at 5 s)
    int maxPolls = 720;       // status requests in one run before it gives up (1 hour at 5 s)
    std::chrono::milliseconds runDeadline{4500000}; // the whole run, upload to last answer, ends by then
};

// One run of the transcription protocol: the audio file is uploaded to "/transcribe/generate", the task id
// of the answer is polled at "/transcribe/status" until the task has finished, and the outcome goes to one
// completion. While the backend works, progressHandler receives a fraction that grows by 1/40 per tick.
//
// The caller owns the generator (a QObject parent or a pointer). Destroying it, cancel() or a new generate()
// ends the run under way: no further request is sent and its completion is never called. The completion and
// the progress handler may destroy the generator. Requests go only to an https base URL (http on loopback),
// redirects are followed only to the same origin, and no console line holds the key, the user identifier or
// the transcript. Every request and the run as a whole end by a deadline, and an answer is read only up to
// kMaxAnswerBytes: a run past its deadline fails like any other failed run.
// Main thread only: the answers, the progress reports and the completion all run on the main queue.
class OVTranscriptionGenerator : public QObject
{
    Q_OBJECT
public:
    // success, creditsExhausted, text (present only with success), errorMessage
    using Completion =
        std::function<void(bool success, bool creditsExhausted, const std::optional<QString>& text,
                           const std::optional<QString>& errorMessage)>;

    // Reaches the backend at the information list's "OVBACKEND_URL".
    explicit OVTranscriptionGenerator(QObject* parent = nullptr);
    OVTranscriptionGenerator(const QUrl& baseUrl, const TranscriptionTiming& timing,
                             QObject* parent = nullptr);
    ~OVTranscriptionGenerator() override;

    // Receives fractions from 0 to 1, queued on the main queue. Set before generate().
    std::function<void(double)> progressHandler = [](double) {};

    const QUrl& audioURL() const { return audioURL_; }
    double progressCounter() const { return progressCounter_; }
    double progressCounterMaximum() const { return progressCounterMaximum_; }
    bool isRunning() const { return running_; }

    // Queues one call of progressHandler with the fraction.
    virtual void reportProgress(double fraction);
    // One tick of the progress timer.
    virtual void incrementProgress();
    // Starts a run; returns at once. The completion runs later on the main queue, exactly once unless the run
    // is ended first. A missing key or base URL, a value that cannot stand in the URL query (allowed:
    // A-Z a-z 0-9 . _ ~ -) or an audio file that cannot be read fails without sending anything; without a
    // key the message says that transcription is not set up.
    virtual void generate(const QString& profileId, const QString& appId, const QString& backendKey,
                          const QUrl& audioURL, const QString& language, Completion completion);
    // One status request of the current run; on an unfinished task it schedules the next one.
    virtual void checkStatus(const QString& taskId, const QString& backendKey, Completion completion);
    // Ends the run under way without calling its completion. Does nothing when none runs.
    void cancel();

    // The texts the completion may carry as errorMessage.
    static QString creditsExhaustedText();
    static QString notSetUpText();
    // An answer came and cannot be read, for the reason why ("it is larger than 4 MiB").
    static QString unreadableAnswerText(const QString& why);

private:
    HttpRequest request(const QUrl& url, const QString& backendKey) const;
    void runDeadlinePassed();
    bool takeAnswer(quint64 run);
    void uploadFinished(quint64 run, const JsonAnswer& answer, const QString& backendKey,
                        Completion completion);
    void statusFinished(quint64 run, const JsonAnswer& answer, const QString& taskId,
                        const QString& backendKey, Completion completion);
    void scheduleStatus(const QString& taskId, const QString& backendKey, Completion completion);
    void failWithoutSending(const QString& reason, const std::optional<QString>& message,
                            Completion completion);
    void endWithoutTask(bool creditsExhausted, const std::optional<QString>& message, Completion completion);
    void finishTask(bool success, const std::optional<QString>& text, const std::optional<QString>& message,
                    Completion completion);
    // Queues the completion; it runs only if this run is still the current one then.
    void deliver(Completion completion, bool success, bool creditsExhausted,
                 const std::optional<QString>& text, const std::optional<QString>& message);
    void stopProgress();
    void abortRequests();
    QString redacted(QString line) const;
    QString forConsole(const QJsonValue& answer) const;

    QUrl baseUrl_;
    TranscriptionTiming timing_;
    QTimer progressTimer_;
    QTimer pollTimer_;
    QTimer runTimer_;
    std::function<void()> pendingPoll_;
    Completion completion_;                  // the run's completion, for its deadline
    std::unique_ptr<HttpExchange> exchange_; // the request under way
    QUrl audioURL_;
    double progressCounter_ = 0;
    double progressCounterMaximum_ = 100;
    quint64 run_ = 0; // the current run's number; a new run or a cancel moves it on
    bool running_ = false;
    int polls_ = 0;
    int failedPollsInARow_ = 0;
    QString profileId_; // kept only to keep it out of console lines
    QString key_;       // likewise
};

} // namespace OVBasePackage
