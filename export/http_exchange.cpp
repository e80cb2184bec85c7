#include "export/http_exchange.h"

#include "platform/core/main_queue.h"
#include "platform/core/regular_file.h"

#include <QFile>
#include <QJsonObject>

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

namespace OVBasePackage {

namespace {

// The headers of one answer are bounded too: libcurl keeps them all, and a peer could send them without end.
constexpr qint64 kMaxHeaderBytes = 256 << 10;

bool isRedirectStatus(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

int defaultPortOf(const QUrl& url)
{
    return url.scheme() == QLatin1String("https") ? 443 : 80;
}

bool isSameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPortOf(a)) == b.port(defaultPortOf(b));
}

void initialiseCurlOnce()
{
    // Not thread-safe in this libcurl: the first exchange, on the main thread, does it before any worker
    // runs.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

struct HttpExchange::State
{
    HttpRequest request;
    Done done;         // main thread
    bool alive = true; // main thread: false once the exchange is destroyed or done has been called
    std::atomic<bool> cancelled{false};
    CURLM* multi = nullptr; // made on the main thread, used by the worker, cleaned up by the last owner

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State()
    {
        if (multi)
            curl_multi_cleanup(multi);
    }
};

namespace {

// What one request of the exchange (one hop of a redirect chain) came to.
struct Hop
{
    CURLcode result = CURLE_OK;
    long status = 0;
    QByteArray body;
    QUrl location; // of a redirect
    QString bound; // why a bound of ours ended it, if one did
    QString curlDetail;
};

struct HopContext
{
    HttpExchange::State* state = nullptr;
    Hop* hop = nullptr;
    std::FILE* bodyFile = nullptr;
    qint64 headerBytes = 0;
};

QString tooLargeText(qint64 maxBytes)
{
    return QStringLiteral("the answer is larger than %1 bytes").arg(maxBytes);
}

size_t takeBody(char* data, size_t size, size_t count, void* user)
{
    auto* context = static_cast<HopContext*>(user);
    const size_t bytes = size * count;
    const qint64 maxBytes = context->state->request.maxAnswerBytes;
    if (context->hop->body.size() + static_cast<qint64>(bytes) > maxBytes) {
        context->hop->bound = tooLargeText(maxBytes);
        return CURL_WRITEFUNC_ERROR;
    }
    context->hop->body.append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

size_t countHeader(char*, size_t size, size_t count, void* user)
{
    auto* context = static_cast<HopContext*>(user);
    const size_t bytes = size * count;
    context->headerBytes += static_cast<qint64>(bytes);
    if (context->headerBytes > kMaxHeaderBytes) {
        context->hop->bound =
            QStringLiteral("the answer's headers are larger than %1 bytes").arg(kMaxHeaderBytes);
        return CURL_WRITEFUNC_ERROR;
    }
    return bytes;
}

// Called often while bytes move and about once a second while none do; also ends a cancelled exchange.
int checkProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t)
{
    auto* context = static_cast<HopContext*>(user);
    if (context->state->cancelled.load(std::memory_order_relaxed))
        return 1;
    // The bytes that came, before decompression: a compressed body that decompresses to little counts too.
    if (received > context->state->request.maxAnswerBytes) {
        context->hop->bound = tooLargeText(context->state->request.maxAnswerBytes);
        return 1;
    }
    return 0;
}

// The file to send, opened only when it is a regular file: the open never blocks (a FIFO planted under the
// recording's name would hold this thread for good).
std::FILE* openRegularFile(const QString& path)
{
    QString error;
    const int fd = platform::RegularFile::openDescriptor(path, error);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file)
        ::close(fd);
    return file;
}

size_t readBody(char* buffer, size_t size, size_t count, void* user)
{
    auto* context = static_cast<HopContext*>(user);
    const size_t read = std::fread(buffer, 1, size * count, context->bodyFile);
    return read == 0 && std::ferror(context->bodyFile) ? CURL_READFUNC_ABORT : read;
}

int seekBody(void* user, curl_off_t offset, int origin)
{
    auto* context = static_cast<HopContext*>(user);
    return fseeko(context->bodyFile, static_cast<off_t>(offset), origin) == 0 ? CURL_SEEKFUNC_OK
                                                                              : CURL_SEEKFUNC_FAIL;
}

// Sends one request and takes in its answer; returns when it has ended, failed, passed a bound or been
// cancelled.
Hop runHop(HttpExchange::State& state, const QUrl& url, const QByteArray& method,
           std::chrono::milliseconds remaining)
{
    Hop hop;
    HopContext context{&state, &hop, nullptr, 0};
    CURL* easy = curl_easy_init();
    if (!easy) {
        hop.result = CURLE_OUT_OF_MEMORY;
        return hop;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray target = url.toEncoded();
    curl_easy_setopt(easy, CURLOPT_URL, target.constData());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // An ended transfer leaves a name lookup under way to finish on its own thread instead of waiting for it,
    // so that a cancel never waits for a slow resolver.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_PROXY, ""); // never through a proxy from the environment
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Compressed answers are taken (the backend may compress); the body is bounded after decompression
    // (takeBody) and before it (checkProgress).
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::max<std::chrono::milliseconds::rep>(1, remaining.count())));
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(state.request.maxAnswerBytes));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, takeBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &context);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, countHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &context);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, checkProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &context);

    curl_slist* headers = nullptr;
    for (const auto& [name, value] : state.request.headers)
        headers = curl_slist_append(headers, (name + ": " + value).constData());
    headers = curl_slist_append(headers, "Expect:"); // the body follows at once, without waiting for a 100
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    if (method == "POST") {
        context.bodyFile = openRegularFile(state.request.bodyFile);
        if (!context.bodyFile || fseeko(context.bodyFile, 0, SEEK_END) != 0) {
            hop.bound = QStringLiteral("the file to send cannot be read");
            hop.result = CURLE_READ_ERROR;
        } else {
            const off_t size = ftello(context.bodyFile);
            std::rewind(context.bodyFile);
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, readBody);
            curl_easy_setopt(easy, CURLOPT_READDATA, &context);
            curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, seekBody);
            curl_easy_setopt(easy, CURLOPT_SEEKDATA, &context);
        }
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }

    if (hop.result == CURLE_OK) {
        curl_multi_add_handle(state.multi, easy);
        int running = 1;
        bool ended = false;
        while (!ended) {
            if (state.cancelled.load()) {
                hop.result = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            curl_multi_perform(state.multi, &running);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(state.multi, &queued)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                    hop.result = message->data.result;
                    ended = true;
                }
            }
            if (!ended && running == 0) {
                hop.result = CURLE_RECV_ERROR; // (cannot happen: an ended transfer leaves a message)
                ended = true;
            }
            if (!ended)
                curl_multi_poll(state.multi, nullptr, 0, 1000, nullptr); // woken by a cancel
        }
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &hop.status);
        char* location = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
            hop.location = QUrl::fromEncoded(QByteArray(location));
        curl_multi_remove_handle(state.multi, easy);
    }
    hop.curlDetail = QString::fromUtf8(errorBuffer);
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    if (context.bodyFile)
        std::fclose(context.bodyFile);
    return hop;
}

// Why an answer that came cannot be read, for a person; empty when none came whole enough to tell (no
// answer, or a status other than success: asking again may bring a good one).
QString unreadableOf(const Hop& hop, qint64 maxBytes, std::chrono::milliseconds deadline)
{
    const bool tooLarge = hop.bound == tooLargeText(maxBytes) || hop.result == CURLE_FILESIZE_EXCEEDED;
    if (tooLarge)
        return maxBytes % (1 << 20) == 0 ? QStringLiteral("it is larger than %1 MiB").arg(maxBytes >> 20)
                                         : QStringLiteral("it is larger than %1 bytes").arg(maxBytes);
    if (!hop.bound.isEmpty())
        return QStringLiteral("its headers are too large");
    if (hop.status < 200 || hop.status > 299)
        return {};
    if (hop.result == CURLE_OPERATION_TIMEDOUT)
        return QStringLiteral("it did not arrive whole within %1 s").arg((deadline.count() + 999) / 1000);
    return QStringLiteral("it arrived damaged");
}

// The console's text for a failed hop. It never holds the URL: its query carries the user's identifier.
QString failureOf(const Hop& hop, qint64 maxBytes, std::chrono::milliseconds deadline)
{
    if (!hop.bound.isEmpty())
        return hop.bound;
    QString text;
    switch (hop.result) {
    case CURLE_FILESIZE_EXCEEDED:
        return tooLargeText(maxBytes);
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("no whole answer within %1 ms").arg(deadline.count());
    case CURLE_BAD_CONTENT_ENCODING:
        text = QStringLiteral("decompression failed: the answer's compressed body is broken");
        break;
    default:
        text = hop.curlDetail.contains(QLatin1String("chunk"), Qt::CaseInsensitive)
                   ? QStringLiteral("the answer's chunked encoding is broken")
                   : QString::fromUtf8(curl_easy_strerror(hop.result));
        break;
    }
    if (hop.status > 0)
        text += QStringLiteral(", HTTP ") + QString::number(hop.status);
    return text;
}

JsonAnswer exchange(HttpExchange::State& state)
{
    const HttpRequest& request = state.request;
    const auto deadline = std::chrono::steady_clock::now() + request.deadline;
    QUrl url = request.url;
    QByteArray method = request.method;
    JsonAnswer answer;
    for (int redirects = 0;; ++redirects) {
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (remaining.count() <= 0) {
            answer.failure = QStringLiteral("no whole answer within %1 ms").arg(request.deadline.count());
            return answer;
        }
        Hop hop = runHop(state, url, method, remaining);
        if (hop.result != CURLE_OK || !hop.bound.isEmpty()) {
            // A cut-off body is never taken for an answer.
            answer.failure = failureOf(hop, request.maxAnswerBytes, request.deadline);
            answer.unreadable = unreadableOf(hop, request.maxAnswerBytes, request.deadline);
            return answer;
        }
        if (isRedirectStatus(hop.status) && hop.location.isValid()) {
            if (!isSameOrigin(request.url, hop.location)) {
                answer.failure = QStringLiteral("a redirect to another origin was not followed, HTTP ") +
                                 QString::number(hop.status);
                answer.unreadable = QStringLiteral("it sent the request on to another server");
                return answer;
            }
            if (redirects >= request.maxRedirects) {
                answer.failure = QStringLiteral("more than %1 redirects").arg(request.maxRedirects);
                answer.unreadable =
                    QStringLiteral("it sent the request on more than %1 times").arg(request.maxRedirects);
                return answer;
            }
            if (hop.status != 307 && hop.status != 308)
                method = "GET";
            url = hop.location;
            continue;
        }
        answer.httpStatus = static_cast<int>(hop.status);
        QString why;
        answer.value = parseJsonValue(hop.body, &why);
        if (!answer.value && hop.status >= 200 && hop.status <= 299)
            answer.unreadable = why;
        for (const QString& path : request.stringsToTake) {
            QJsonValue at = answer.value.value_or(QJsonValue());
            for (const QString& member : path.split(QLatin1Char('.')))
                at = at.toObject().value(member);
            if (at.isString())
                answer.strings.insert(path, at.toString());
        }
        if (!answer.value)
            answer.failure =
                QStringLiteral("HTTP ") + QString::number(hop.status) + QStringLiteral(", body is not JSON");
        return answer;
    }
}

} // namespace

HttpExchange::HttpExchange(HttpRequest request, Done done) : state_(std::make_shared<State>())
{
    initialiseCurlOnce();
    state_->request = std::move(request);
    state_->done = std::move(done);
    state_->multi = curl_multi_init();
    std::thread([state = state_] {
        JsonAnswer answer;
        if (!state->multi)
            answer.failure = QString::fromUtf8(curl_easy_strerror(CURLE_OUT_OF_MEMORY));
        else
            answer = exchange(*state);
        if (state->cancelled.load())
            return;
        platform::MainQueue::post(nullptr, [state, answer = std::move(answer)] {
            if (!state->alive)
                return;
            state->alive = false;
            const Done call = std::move(state->done); // it may destroy the exchange
            if (call)
                call(answer);
        });
    }).detach();
}

HttpExchange::~HttpExchange()
{
    // Never waits for the worker: it may be reading the file to upload from a disk that stands still. It
    // sees the cancel at its next turn and ends on its own; the state (and the connection) goes with it.
    state_->alive = false;
    state_->done = nullptr;
    state_->cancelled.store(true);
    if (state_->multi)
        curl_multi_wakeup(state_->multi);
}

} // namespace OVBasePackage
