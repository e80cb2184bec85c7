#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTcpServer>

#include <deque>
#include <functional>

class QTcpSocket;

namespace testing_support {

// One request as it arrived: the request line's parts, the header lines in order, the body bytes.
struct RecordedRequest
{
    QByteArray method;
    QByteArray target; // path and query, as sent
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray path() const
    {
        return target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
    }
    bool hasHeader(const QByteArray& name) const;
    // The value of the first header of that name (case-insensitive), empty when absent.
    QByteArray header(const QByteArray& name) const;
};

// What the server does with one request.
struct ScriptedAnswer
{
    enum class Kind { Respond, Drop, Hang, Stream, Raw };
    Kind kind = Kind::Respond;
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Stream: after the body, chunk is sent again every intervalMs (0: as fast as the client reads), without
    // end, until the client goes.
    QByteArray chunk;
    int intervalMs = 0;

    static ScriptedAnswer json(const QByteArray& body, int status = 200);
    static ScriptedAnswer plain(const QByteArray& body, int status);
    static ScriptedAnswer redirect(const QByteArray& location, int status = 302);
    static ScriptedAnswer drop(); // closes the connection without answering
    static ScriptedAnswer hang(); // reads the request and never answers
    // A 200 JSON answer without a length that starts with body and never ends: chunk follows every
    // intervalMs.
    static ScriptedAnswer stream(const QByteArray& body, const QByteArray& chunk, int intervalMs);
    // Bytes written as they are, status line and headers included (for answers no well-behaved server
    // gives): then chunk again and again, as fast as the client reads, when there is one, or else the close.
    static ScriptedAnswer raw(const QByteArray& bytes, const QByteArray& chunk = {});
};

// An HTTP/1.1 server on 127.0.0.1 at a port of the system's choice. It records every request and answers
// each path (the target without its query) from a script: answers are used in order, the last one repeats;
// a path without a script gets 404. Bodies are read by Content-Length; each connection carries one request.
// Runs on the thread of its event loop (the test's main thread).
class LoopbackHttpServer : public QObject
{
public:
    LoopbackHttpServer();
    ~LoopbackHttpServer() override;

    quint16 port() const { return server_.serverPort(); }
    // "http://127.0.0.1:PORT"
    QByteArray origin() const;

    void script(const QByteArray& path, std::deque<ScriptedAnswer> answers);
    const QList<RecordedRequest>& requests() const { return requests_; }
    int requestCount(const QByteArray& path) const;
    // Called after each request is recorded, before it is answered.
    std::function<void(const RecordedRequest&)> onRequest;
    // Each answer goes out this long after its request came in (a slow backend); 0: at once.
    int answerDelayMs = 0;

private:
    void accept();
    void readFrom(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const RecordedRequest& request);
    void send(QTcpSocket* socket, const ScriptedAnswer& scripted);
    void keepWriting(QTcpSocket* socket, const QByteArray& chunk, int intervalMs);

    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> buffers_;
    QHash<QByteArray, std::deque<ScriptedAnswer>> scripts_;
    QList<RecordedRequest> requests_;
};

} // namespace testing_support
