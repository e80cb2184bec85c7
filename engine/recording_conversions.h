#pragma once

#include "platform/core/main_queue.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Aurivander {

// The conversions of finished recordings into M4A files in the documents folder, each on a worker thread of
// its own.
//
// A conversion owns its raw file from start() until it has ended: the raw file is deleted only once the M4A
// file, or the fallback copy of the raw audio under the recording's name with ".caf", is in place. Its name
// is reserved for the same time, so no two conversions, and no conversion and a finished file, share a name.
// The output appears under its name only when it is complete and on the disk, and never replaces a file: when
// one appeared under the name meanwhile, the output takes the next free name of its series.
//
// When the object goes away while conversions run, they are cancelled and their raw files stay in the raw
// folder; recoverInterrupted() at the next start converts what an earlier run left there.
//
// Threads: every member runs on the main thread. The completion of a conversion (the printed outcome, the
// list of names, the completed notice, the caller's completion) comes back to it through the dispatcher.
class RecordingConversions
{
public:
    // Converts the raw file at input into an M4A file at output (a hidden file the conversion made for it,
    // which the converter may replace); false with a reason on failure. input reads the very file the
    // conversion opened and checked (a /proc/self/fd path), not whatever the raw file's name holds by then.
    // Runs on a worker thread; once cancel is set it should end soon (false).
    using Converter = std::function<bool(const QString& input, const QString& output, QString& error,
                                         const std::atomic<bool>& cancel)>;

    // A conversion that runs now, listed under the name its recording will have.
    struct Running
    {
        QString name;      // e.g. 2025-03-14_1.m4a
        QString raw;       // path of the raw file being converted
        QDateTime started; // when the conversion started (the end of the recording)
        bool nameChecked;  // the worker has made sure no file holds name (until then it is only reserved)
    };

    // completed runs on the main thread after each conversion's bookkeeping, before the caller's completion.
    RecordingConversions(Converter converter, platform::Dispatcher& dispatcher,
                         std::function<void()> completed);
    ~RecordingConversions();
    RecordingConversions(const RecordingConversions&) = delete;
    RecordingConversions& operator=(const RecordingConversions&) = delete;

    // Converts raw into the documents folder under fileName, or under the next free name after it when a
    // running conversion holds the name or a recording of that name exists (the worker finds that out, and
    // names() follows once it has). From here the raw file belongs to the conversion. Touches no disk.
    // completion runs on the main thread once the conversion and its fallback have ended. Returns the name
    // used. With rawReady, the worker first waits through it until the raw file is complete (its recorder may
    // still be writing it); false from it means cancelled. rawFd, when given, is raw opened and checked
    // already: the conversion reads that file and owns the descriptor.
    using RawReady = std::function<bool(const std::atomic<bool>& cancel)>;
    QString start(const QString& raw, const QString& fileName, std::function<void()> completion,
                  RawReady rawReady = {}, int rawFd = -1);

    // The first free name from base on (see Aurivander::uniqueFileName), counting running conversions' names
    // as taken.
    QString uniqueFileName(const QString& base, int index, const QString& fileExtension) const;

    // Whether raw has been given to a conversion (a recorder offers its last file until its next reset).
    bool isHandedOver(const QString& raw) const;

    // The names of the running conversions, in the order they started.
    const QStringList& names() const { return names_; }
    std::vector<Running> running() const;
    bool isRunning() const { return !jobs_.empty(); }
    // Recordings whose conversion ended without a file (neither the M4A nor the fallback copy could be
    // written, e.g. for lack of space): their raw audio stays in the raw folder for the next start.
    const std::vector<Running>& waiting() const { return waiting_; }
    // The raw files of waiting recordings kept for lack of space since the last call.
    QStringList takeKeptForLackOfSpace();

    // Calls done(true) on the main thread once no conversion runs (and every completion has been queued), or
    // done(false) when bound has passed first. With nothing running, done(true) is queued at once.
    void whenAllEnded(std::chrono::milliseconds bound, std::function<void(bool allEnded)> done);

    // Cancels every running conversion and waits (bounded) for it to end; their raw files stay where they are
    // and no completion runs.
    void cancelAll();

    // At start, on a worker thread of its own, so that a stalled recordings disk holds up neither the start
    // nor the window: makes rawFolder, takes it for this process (another running instance keeps its own
    // files; then nothing is recovered), removes unfinished outputs an interrupted conversion left in the
    // documents folder, deletes raw files without audio and finds a free name, dated by the file's last
    // change, for every other raw file left in rawFolder; a raw file whose recording was put in place
    // already (the conversion died before removing it) is removed instead. Only raw files the recorder
    // wrote are taken (regular files of this user's with its header and its mark, not links); anything else
    // stays where it is, with a console line. rawFolder itself may be a link. Files thisRun names (the ones
    // this run's recorders made or will make) are never taken, so a recording started meanwhile stays its
    // own. Once the worker is through, the conversions start on the main thread (isRecovering() until then).
    using ThisRun = std::function<bool(const QString& fileName)>;
    void recoverInterrupted(const QString& rawFolder, ThisRun thisRun = {});
    bool isRecovering() const { return recovery_ != nullptr; }
    // Tests only: called on the recovery's worker before it touches the disk, as a disk that stalls there
    // would hold it (the worker calls the one set when recoverInterrupted() was called).
    static inline std::function<void()> recoveryHookForTests;

    // The steps of putting a finished file in place, at which a process may die.
    enum class Step {
        written,    // the finished file is complete under its unfinished name
        noted,      // the note of which file holds the raw file's audio is beside the raw file
        placed,     // the finished file is under its name; the raw file is still there
        rawRemoved, // the raw file is gone; its note is still there
    };
    // Tests only: asked on the worker thread at each step; true makes the conversion end there as a killed
    // process would (nothing more touches the disk, nothing is reported). Set while no conversion runs.
    static inline std::function<bool(Step)> stepHookForTests;

private:
    struct Job;
    struct Claims;
    struct Recovery;

    void named(const std::shared_ptr<Job>& job, const QString& name);
    void finish(const std::shared_ptr<Job>& job);
    void recovered(const std::shared_ptr<Recovery>& recovery);
    void notifyWaiters();

    Converter converter_;
    platform::Dispatcher* dispatcher_;
    std::function<void()> completed_;
    QStringList names_;
    std::vector<std::shared_ptr<Job>> jobs_;
    QStringList handedOver_;
    std::vector<Running> waiting_;
    QStringList keptForLackOfSpace_;
    struct Waiter
    {
        int id;
        std::function<void(bool)> done;
    };
    std::vector<Waiter> waiters_;
    int nextWaiter_ = 0;
    std::shared_ptr<Claims> claims_;
    int rawFolderLock_ = -1;             // the open lock file of the raw folder, locked while this lives
    std::shared_ptr<Recovery> recovery_; // while the recovery's worker runs
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>(); // the waiters' timers
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);          // queued work dies with the object
};

// A list of names as the console shows it: ["a.m4a", "b.m4a"], [] when empty.
QString listText(const QStringList& names);

} // namespace Aurivander
