#include "platform/audio/thread_priority.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>

#include <algorithm>
#include <optional>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform::audio {

namespace {

const QString kService = QStringLiteral("org.freedesktop.RealtimeKit1");
const QString kPath = QStringLiteral("/org/freedesktop/RealtimeKit1");

// One call on the broker, answered within the deadline; nothing when the bus says no or stays silent.
std::optional<QDBusMessage> callBroker(QDBusConnection& bus, const QString& interface, const QString& method,
                                       const QList<QVariant>& arguments, const QDeadlineTimer& deadline)
{
    const qint64 left = deadline.remainingTime();
    if (left <= 0)
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, interface, method);
    call.setArguments(arguments);
    QDBusMessage reply = bus.call(call, QDBus::Block, static_cast<int>(left));
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    return reply;
}

std::optional<qlonglong> brokerProperty(QDBusConnection& bus, const char* name,
                                        const QDeadlineTimer& deadline)
{
    const auto reply = callBroker(bus, QStringLiteral("org.freedesktop.DBus.Properties"),
                                  QStringLiteral("Get"), {kService, QString::fromLatin1(name)}, deadline);
    if (!reply || reply->arguments().isEmpty())
        return std::nullopt;
    bool ok = false;
    const qlonglong value = reply->arguments().constFirst().value<QDBusVariant>().variant().toLongLong(&ok);
    return ok ? std::optional<qlonglong>(value) : std::nullopt;
}

bool askOnBus(QDBusConnection& bus, int wanted, const QDeadlineTimer& deadline)
{
    const auto maxPriority = brokerProperty(bus, "MaxRealtimePriority", deadline);
    const auto maxRtTime = brokerProperty(bus, "RTTimeUSecMax", deadline);
    if (!maxPriority || !maxRtTime || *maxPriority < 1 || *maxRtTime < 1)
        return false;
    // A thread at real-time priority that never blocks would freeze the desktop; the broker takes only
    // processes the kernel stops first, within its own bound.
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0)
        return false;
    const auto bound = static_cast<rlim_t>(*maxRtTime);
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > bound) {
        limit.rlim_cur = std::min(limit.rlim_cur, bound);
        limit.rlim_max = bound;
        if (setrlimit(RLIMIT_RTTIME, &limit) != 0)
            return false;
    }
    const auto priority = static_cast<uint>(std::clamp<qlonglong>(wanted, 1, *maxPriority));
    const auto thread = static_cast<qulonglong>(gettid());
    return callBroker(bus, kService, QStringLiteral("MakeThreadRealtime"),
                      {QVariant::fromValue(thread), QVariant::fromValue(priority)}, deadline)
        .has_value();
}

} // namespace

bool askRealtimeKit(int wanted, int timeoutMs)
{
    if (!QCoreApplication::instance())
        return false; // the bus library wants an application object; none, no broker
    const QDeadlineTimer deadline(timeoutMs);
    // A private connection of this thread's own, closed again at once, to the bus the environment names now:
    // the shared system-bus connection would stay open for the process's life, tied to the first address.
    QString address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
    if (address.isEmpty())
        address = QStringLiteral("unix:path=/run/dbus/system_bus_socket");
    const QString name = QStringLiteral("aurivander-realtime-%1").arg(gettid());
    bool granted = false;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, name);
        granted = bus.isConnected() && askOnBus(bus, wanted, deadline);
    }
    QDBusConnection::disconnectFromBus(name);
    return granted;
}

void raiseToRealTime(int wanted, int busTimeoutMs)
{
    rlimit limit{};
    int priority = wanted;
    if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur > 0)
        priority = std::min(wanted, static_cast<int>(limit.rlim_cur));
    sched_param param{};
    param.sched_priority = std::min(priority, sched_get_priority_max(SCHED_FIFO));
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0)
        askRealtimeKit(wanted, busTimeoutMs); // a refusal there too leaves the thread as it was
}

} // namespace platform::audio
