/*
 * Serves scripted HTTP answers to local test clients over TCP. Each accepted socket gets a byte
 * buffer in buffers_; readFrom cuts complete requests out of it by the blank line ending the head
 * and by Content-Length, records each one, calls onRequest, and hands it to answer. answer picks
 * the path's next scripted answer and passes it to send, at once or after answerDelayMs. Removing
 * a socket's buffer marks that connection as answered: later bytes on it are ignored and the parse
 * loop stops.
 */
#include "tests/support/http_server/loopback_http_server.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

namespace testing_support {

namespace {

// Gives the standard phrase for the codes scripts use; any other code gets the generic word, so
// 418 goes out as "HTTP/1.1 418 Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

// Names compare case-insensitively, so asking for "content-length" finds a "Content-Length" line.
bool RecordedRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Headers are searched in arrival order, so a repeated name yields its first value.
QByteArray RecordedRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// The braces follow the field order: kind, status, headers, body, chunk, intervalMs.
ScriptedAnswer ScriptedAnswer::json(const QByteArray& body, int status)
{
    return {Kind::Respond, status, {{"Content-Type", "application/json"}}, body, {}, 0};
}

ScriptedAnswer ScriptedAnswer::plain(const QByteArray& body, int status)
{
    return {Kind::Respond, status, {{"Content-Type", "text/plain"}}, body, {}, 0};
}

ScriptedAnswer ScriptedAnswer::redirect(const QByteArray& location, int status)
{
    return {Kind::Respond, status, {{"Location", location}}, {}, {}, 0};
}

ScriptedAnswer ScriptedAnswer::drop()
{
    // The status is never used: send returns before it builds a status line.
    return {Kind::Drop, 0, {}, {}, {}, 0};
}

ScriptedAnswer ScriptedAnswer::hang()
{
    return {Kind::Hang, 0, {}, {}, {}, 0};
}

ScriptedAnswer ScriptedAnswer::stream(const QByteArray& body, const QByteArray& chunk, int intervalMs)
{
    return {Kind::Stream, 200, {{"Content-Type", "application/json"}}, body, chunk, intervalMs};
}

// No status or headers: send writes the body bytes exactly as given.
ScriptedAnswer ScriptedAnswer::raw(const QByteArray& bytes, const QByteArray& chunk)
{
    return {Kind::Raw, 0, {}, bytes, chunk, 0};
}

LoopbackHttpServer::LoopbackHttpServer()
{
    connect(&server_, &QTcpServer::newConnection, this, &LoopbackHttpServer::accept);
    // Port 0 lets the system choose a free port, which port() then reports; failing to listen ends
    // the test process.
    if (!server_.listen(QHostAddress::LocalHost, 0))
        qFatal("loopback HTTP server: cannot listen on 127.0.0.1");
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    server_.close();
}

QByteArray LoopbackHttpServer::origin() const
{
    return "http://127.0.0.1:" + QByteArray::number(port());
}

void LoopbackHttpServer::script(const QByteArray& path, std::deque<ScriptedAnswer> answers)
{
    // insert replaces any earlier script for the path, including answers already used up.
    scripts_.insert(path, std::move(answers));
}

int LoopbackHttpServer::requestCount(const QByteArray& path) const
{
    int count = 0;
    // path() drops the query, so "/a?x=1" and "/a" both count for "/a".
    for (const RecordedRequest& request : requests_)
        count += request.path() == path ? 1 : 0;
    return count;
}

void LoopbackHttpServer::accept()
{
    // Takes every pending connection in one call; parenting to the server deletes sockets still
    // open when it goes.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        buffers_.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            buffers_.remove(socket);
            socket->deleteLater();
        });
    }
}

void LoopbackHttpServer::readFrom(QTcpSocket* socket)
{
    // A socket whose buffer was removed (answered or dropped) ignores whatever else it sends.
    if (!buffers_.contains(socket))
        return;
    buffers_[socket] += socket->readAll();
    for (;;) {
        // Looked up again each time: a drop or a test's callback may have closed the connection.
        auto slot = buffers_.find(socket);
        if (slot == buffers_.end())
            return;
        QByteArray& buffer = *slot;
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        // Splitting on '\n' and trimming each line also strips the '\r' of each CRLF.
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        RecordedRequest request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        qsizetype contentLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            // Lines with no colon, or a colon first, carry no header name and are skipped.
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                contentLength = value.toLongLong();
        }
        // For example, headEnd 100 and Content-Length 20 need 124 bytes; until then the head is
        // parsed again on the next read.
        if (buffer.size() < headEnd + 4 + contentLength)
            return; // the body is still arriving
        request.body = buffer.mid(headEnd + 4, contentLength);
        // Leftover bytes stay for the next pass, which matters only when the answer kept the
        // buffer (a hang or a delayed answer).
        buffer.remove(0, headEnd + 4 + contentLength);
        requests_.append(request);
        if (onRequest)
            onRequest(request);
        answer(socket, request);
    }
}

void LoopbackHttpServer::keepWriting(QTcpSocket* socket, const QByteArray& chunk, int intervalMs)
{
    // The timer belongs to the socket, so it stops when the socket is deleted; interval 0 fires on
    // each event-loop turn.
    auto* timer = new QTimer(socket);
    connect(timer, &QTimer::timeout, socket, [socket, chunk] {
        if (socket->bytesToWrite() < (1 << 20)) // never more than a mebibyte waits in the server
            socket->write(chunk);
    });
    timer->start(intervalMs);
}

void LoopbackHttpServer::answer(QTcpSocket* socket, const RecordedRequest& request)
{
    auto found = scripts_.find(request.path());
    ScriptedAnswer scripted = ScriptedAnswer::plain("no script for this path", 404);
    // The last answer is never popped, so it repeats: a script [A, B] answers A, then B, then B.
    // An empty script gets the 404.
    if (found != scripts_.end() && !found->empty()) {
        scripted = found->front();
        if (found->size() > 1)
            found->pop_front();
    }
    if (answerDelayMs > 0) // the socket is the timer's context: a client that left takes its answer along
        QTimer::singleShot(answerDelayMs, socket, [this, socket, scripted] { send(socket, scripted); });
    else
        send(socket, scripted);
}

void LoopbackHttpServer::send(QTcpSocket* socket, const ScriptedAnswer& scripted)
{
    switch (scripted.kind) {
    // Leaves the buffer in place, so further requests on this connection are still parsed.
    case ScriptedAnswer::Kind::Hang:
        return;
    case ScriptedAnswer::Kind::Drop:
        buffers_.remove(socket);
        // abort drops the connection at once, discarding anything not yet written.
        socket->abort();
        socket->deleteLater();
        return;
    case ScriptedAnswer::Kind::Raw:
        socket->write(scripted.body);
        // Removing the buffer first means nothing the client sends after this is parsed as a
        // request.
        buffers_.remove(socket);
        if (scripted.chunk.isEmpty())
            socket->disconnectFromHost();
        else
            keepWriting(socket, scripted.chunk, 0);
        return;
    case ScriptedAnswer::Kind::Respond:
    case ScriptedAnswer::Kind::Stream:
        break;
    }
    QByteArray response =
        "HTTP/1.1 " + QByteArray::number(scripted.status) + ' ' + reasonPhrase(scripted.status) + "\r\n";
    for (const auto& [name, value] : scripted.headers)
        response += name + ": " + value + "\r\n";
    if (scripted.kind == ScriptedAnswer::Kind::Stream) {
        // No length: the answer lasts as long as the connection.
        socket->write(response + "Connection: close\r\n\r\n" + scripted.body);
        buffers_.remove(socket);
        keepWriting(socket, scripted.chunk, scripted.intervalMs);
        return;
    }
    // The length comes from the body itself, so the client reads exactly that body and nothing
    // more.
    response += "Content-Length: " + QByteArray::number(scripted.body.size()) +
                "\r\nConnection: close\r\n\r\n" + scripted.body;
    socket->write(response);
    // One request per connection, so that a test never depends on how the client reuses connections.
    buffers_.remove(socket);
    socket->disconnectFromHost();
}

} // namespace testing_support
