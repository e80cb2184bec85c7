/*
 * Turns incoming URLs into pasteboard imports, one at a time. route() picks the medium from the
 * scheme, checks the URL for a paste request and queues it. readNext() reads the pasteboard for
 * the front request, finish() hands what was read to the file worker, and ended() reports the
 * outcome and starts the next. reading_ stays true from a read's start until its write ends, so
 * only one import is in flight; writing_ lets pending() count an import that has already left the
 * queue.
 */
#include "menu/incoming_url_router.h"

#include "menu/audio_share.h"
#include "menu/base_services.h"
#include "menu/paste_import.h"
#include "menu/video_share.h"
#include "platform/core/console.h"
#include "platform/core/disk_work.h"

#include <memory>
#include <optional>

namespace OVBasePackage {

namespace {

void notTaken(const QString& url, const QString& why = {})
{
    // The URL is cut to 300 characters, so a long link cannot make a long console line.
    platform::Console::printRepeating(
        QStringLiteral("incoming URL not taken"),
        why.isEmpty() ? QStringLiteral("Incoming URL not taken: %1").arg(url.left(300))
                      : QStringLiteral("Incoming URL not taken: %1 (%2)").arg(url.left(300), why));
}

} // namespace

IncomingUrlRouter::IncomingUrlRouter() = default;

IncomingUrlRouter::Outcome IncomingUrlRouter::route(const QString& url)
{
    const QString scheme = url.section(QLatin1Char(':'), 0, 0).toLower();
    const AudioShare& audio = AudioShare::sharedInstance();
    const VideoShare& video = VideoShare::sharedInstance();
    const QString videoCallback = video.findCallbackScheme();
    const QString audioCallback = audio.findCallbackScheme();
    // video and eitherMedium both start false here, so a URL matching the audio callback keeps
    // both false, which fixes the medium to audio.
    Request request{url, {}, false, false};
    if (!videoCallback.isEmpty() && scheme == videoCallback.toLower())
        request.video = true;
    else if (audioCallback.isEmpty() || scheme != audioCallback.toLower())
        request.eitherMedium = true;
    if (!request.video)
        audio.logPending(url);
    // From the URL alone: a link that asks for no paste never touches the pasteboard.
    const auto name = PasteImport::requestedName(url, request.video ? videoCallback : audioCallback);
    if (!name) {
        notTaken(url);
        return Outcome::Refused;
    }
    request.name = *name;
    // The limit counts the front request too, so with kMaxPending at 256, a URL arriving while 256
    // are queued is refused.
    if (static_cast<int>(queue_.size()) >= kMaxPending) {
        notTaken(url, QStringLiteral("%1 imports wait already; open it again later").arg(queue_.size()));
        return Outcome::Refused;
    }
    queue_.push_back(request);
    if (reading_)
        return Outcome::Pending;
    // The first in line starts now; a pasteboard that answers at once with nothing to write gives the
    // outcome at once.
    std::optional<Outcome> now;
    // finished is swapped for a recorder while the first read starts. If the pasteboard answers
    // synchronously and the import ends without a write, ended() stores the outcome in now, and
    // route() returns it instead of reporting it. The real handler is put back afterwards for
    // outcomes that come later.
    const auto report = finished;
    finished = [&now](Outcome outcome) { now = outcome; };
    readNext();
    finished = report;
    return now.value_or(Outcome::Pending);
}

void IncomingUrlRouter::readNext()
{
    if (queue_.empty() || reading_)
        return;
    reading_ = true;
    const Request& request = queue_.front();
    const PasteShareApp& audio = AudioShare::sharedInstance().app();
    const PasteShareApp& video = VideoShare::sharedInstance().app();
    QList<platform::ui::PasteboardRule> rules;
    if (request.eitherMedium) // audio when the pasteboard holds audio (or both); video when only video
        rules = {{audio.pastedTypes, audio.itemType}, {video.pastedTypes, video.itemType}};
    else if (request.video)
        rules = {{{video.itemType}, video.itemType}};
    else
        rules = {{{audio.itemType}, audio.itemType}};
    BaseServices::pasteboard().read(rules, PasteImport::kMaxBytes, &context_,
                                    [this, eitherMedium = request.eitherMedium,
                                     video = request.video](const platform::ui::PasteboardRead& read) {
                                        // The flags were copied into the callback. The front
                                        // request is moved out and popped here, before finish(),
                                        // so the queue no longer holds it while it is written.
                                        // With two rules, rule 1 is the video rule.
                                        Request done = std::move(queue_.front());
                                        queue_.pop_front();
                                        if (eitherMedium)
                                            done.video = read.rule == 1;
                                        else
                                            done.video = video;
                                        finish(done, read);
                                    });
}

void IncomingUrlRouter::finish(const Request& request, const platform::ui::PasteboardRead& read)
{
    if (!read.error.isEmpty()) {
        notTaken(request.url, QStringLiteral("the clipboard could not be read: %1").arg(read.error));
        return ended(Outcome::Refused);
    }
    const PasteShare* share = request.video ? static_cast<const PasteShare*>(&VideoShare::sharedInstance())
                                            : static_cast<const PasteShare*>(&AudioShare::sharedInstance());
    if (request.video && share->app().logImports)
        platform::Console::log(QStringLiteral("Write Sound Import: %1").arg(request.name));
    if (read.rule < 0) {
        notTaken(request.url, QStringLiteral("the clipboard holds no audio or video"));
        return ended(Outcome::Refused);
    }
    // Up to PasteImport::kMaxBytes to write: the file worker does it, and the next request waits for it.
    struct Written
    {
        std::optional<QString> path;
        QString error;
    };
    // Set so that pending() still counts this import, which the read callback has already taken
    // off the queue.
    writing_ = true;
    platform::DiskWork::run(
        &context_,
        [share, name = request.name, pieces = read.pieces] {
            Written written;
            written.path = share->importPieces(name, pieces, &written.error);
            return written;
        },
        [this, url = request.url](const Written& written) {
            writing_ = false;
            if (!written.path) {
                notTaken(url, written.error);
                return ended(Outcome::Refused);
            }
            imported(*written.path);
            ended(Outcome::Imported);
        });
}

void IncomingUrlRouter::ended(Outcome outcome)
{
    reading_ = false;
    finished(outcome);
    readNext();
}

} // namespace OVBasePackage
