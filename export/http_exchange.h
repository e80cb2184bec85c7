#pragma once

#include "export/json_answer.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

namespace OVBasePackage {

// One request to the backend.
struct HttpRequest
{
    QByteArray method = "GET"; // "GET" or "POST"
    QUrl url;                  // http or https
    QList<QPair<QByteArray, QByteArray>> headers;
    QString bodyFile; // POST: the body is this file's bytes, read as they are sent
    qint64 maxAnswerBytes = kMaxAnswerBytes;
    // The whole exchange, redirects included (a deadline, not an inactivity timer: an answer trickled byte by
    // byte ends there too).
    std::chrono::milliseconds deadline{60000};
    int maxRedirects = 10;
    // Strings to take out of the answer on the exchange's thread, each named by the members that lead to it
    // ("data.text"): see JsonAnswer::strings.
    QStringList stringsToTake;
};

// One HTTP exchange whose answer is bounded in memory and in time however the peer sends it (a declared
// length, chunks, a body that lasts as long as the connection, a compressed body): the body is taken in on a
// thread of its own as it arrives, and the exchange ends as soon as the body, before or after decompression,
// passes maxAnswerBytes, when the headers declare more, or when the deadline passes. The main thread's
// business does not matter: nothing waits for it to read. A redirect is followed only within the request's
// origin (scheme, host and port), so headers such as a key never reach another host; no proxy is used.
//
// done receives the answer on the main queue, once, unless the exchange is destroyed first; it may destroy
// the exchange. Create and destroy on the main thread; destroying ends the transfer without waiting for its
// thread (which may be reading the upload from a disk that stands still): the thread ends on its own.
class HttpExchange
{
public:
    using Done = std::function<void(const JsonAnswer&)>;

    HttpExchange(HttpRequest request, Done done);
    ~HttpExchange();
    HttpExchange(const HttpExchange&) = delete;
    HttpExchange& operator=(const HttpExchange&) = delete;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace OVBasePackage
