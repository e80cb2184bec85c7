#pragma once

#include <QString>

namespace platform {

// Putting finished files of the user's in place for good: a move never replaces what is at its target, and
// data and folder entries reach the disk before the caller lets go of the source. Any thread but the audio
// thread.
class DurableFile
{
public:
    enum class Outcome {
        done,
        taken,  // something exists at the target; nothing was moved
        failed, // see error
    };

    // Flushes a file's data, or a folder's entries, to the disk.
    static bool sync(const QString& path, QString& error);
    // Moves from to to in one step unless anything exists at to, then syncs to's folder.
    static Outcome moveIfFree(const QString& from, const QString& to, QString& error);
    // Moves from to to in one step without syncing: never over anything at to (a file, a folder, a link even
    // when it leads nowhere: taken) and never by copying (a move the file system cannot make in one step,
    // such as to another disk, fails, errno telling why). Links are moved as links, never followed.
    static Outcome moveNoReplace(const QString& from, const QString& to, QString& error);
    // Creates a new empty file beside finalPath under an unfinished name (see unfinished_name.h: hidden, of a
    // form no finished or user's file has). Its path, or empty with the reason.
    static QString createHiddenTemp(const QString& finalPath, QString& error);
    // Copies from into the existing file to (truncating it) and syncs it. outOfSpace tells whether the file
    // system refused the data (full, over quota, over the file-size limit).
    static bool copyContent(const QString& from, const QString& to, bool& outOfSpace, QString& error);
    // Whether a system error number means the file system has no room (full, over quota, file too large).
    static bool isOutOfSpace(int errorNumber);

    // For tests, which cannot see a flush reach the disk: observer (null for none) is called on the syncing
    // thread with each path sync() has flushed.
    using SyncObserver = void (*)(const QString& path);
    static void observeSyncs(SyncObserver observer);
};

} // namespace platform
