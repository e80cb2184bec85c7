#pragma once

#include "platform/ui/pasteboard.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>

namespace OVBasePackage {

// Where a URL the desktop hands the app (a command-line argument, or one forwarded by a second start) goes.
// An "addFromPaste" request becomes an import: the app's video callback scheme goes to VideoShare, its audio
// callback scheme to AudioShare, and the maker's app schemes to whichever medium the pasteboard holds (audio
// when it holds both or neither). The scheme only picks the handler; the handlers treat every request as
// untrusted.
//
// The pasteboard is touched only for a request the app takes (checked from the URL alone first), and then
// only the one type the import needs is read, at most PasteImport::kMaxBytes, through Pasteboard::read (which
// never waits on the pasteboard's owner on this thread). Imports run one at a time, in order; at most
// kMaxPending wait, the rest are refused with a console line. What was read is written by the file worker.
// Main thread.
class IncomingUrlRouter
{
public:
    static constexpr int kMaxPending = 256;

    enum class Outcome {
        Imported, // a file was written; imported() has run
        Refused,  // not a request the app takes, or nothing could be written (said on the console)
        Pending,  // taken; the pasteboard is being read or what it held written, and the outcome comes later
                  // (imported() or a line)
    };

    IncomingUrlRouter();

    // Called with the imported file's path.
    std::function<void(const QString& path)> imported = [](const QString&) {};
    // Called with each outcome that came later than route() returned (tests).
    std::function<void(Outcome)> finished = [](Outcome) {};

    Outcome route(const QString& url);
    // Requests taken whose import has not ended.
    int pending() const { return static_cast<int>(queue_.size()) + (writing_ ? 1 : 0); }

private:
    struct Request
    {
        QString url;
        QString name;
        bool video = false;       // the medium is fixed by a callback scheme
        bool eitherMedium = true; // a maker's scheme: the pasteboard decides
    };
    void readNext();
    // Takes what the read gave: said at once when it is nothing, else written by the file worker.
    void finish(const Request& request, const platform::ui::PasteboardRead& read);
    // The import at the front has ended: the next one starts.
    void ended(Outcome outcome);

    std::deque<Request> queue_; // the front one is being read
    bool reading_ = false;      // an import runs: its read, or its write
    bool writing_ = false;      // the file worker writes what the front import read
    QObject context_;           // reads whose router is gone end without effect
};

} // namespace OVBasePackage
