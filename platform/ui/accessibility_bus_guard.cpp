#include "platform/ui/accessibility_bus_guard.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QXmlStreamReader>

// QtDBus's hook for tools that watch a program's incoming calls: exported by the library, though no public
// header declares it.
using QDBusSpyHook = void (*)(const QDBusMessage&);
Q_DECL_IMPORT void qDBusAddSpyHook(QDBusSpyHook hook);

namespace platform::ui {

namespace {

const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

QString key(const QString& interface, const QString& member)
{
    return interface + QLatin1Char('.') + member;
}

} // namespace

AccessibilityBusGuard::AccessibilityBusGuard(QDBusVirtualObject* bridge) : bridge_(bridge) {}

void AccessibilityBusGuard::install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // The bridge registers its objects whenever it reaches an accessibility bus, and says so to no one.
    // QtDBus shows every incoming call to its spy hooks on the main thread before it routes the call, so the
    // first call for the bridge's objects puts the guard in place before that call, or any later one, reaches
    // them.
    qDBusAddSpyHook([](const QDBusMessage& message) {
        if (message.type() == QDBusMessage::MethodCallMessage &&
            message.path().startsWith(QLatin1String(kObjectPath)))
            guardNow();
    });
    guardNow();
}

bool AccessibilityBusGuard::guardNow()
{
    QDBusConnection bus(QString::fromLatin1(kConnectionName));
    if (!bus.isConnected())
        return false;
    const QString path = QString::fromLatin1(kObjectPath);
    QObject* registered = bus.objectRegisteredAt(path);
    if (qobject_cast<AccessibilityBusGuard*>(registered))
        return true;
    auto* bridge = qobject_cast<QDBusVirtualObject*>(registered);
    if (!bridge)
        return false;
    // The guard lives as long as the bridge it stands for.
    auto* guard = new AccessibilityBusGuard(bridge);
    guard->setParent(bridge);
    bus.unregisterObject(path);
    if (bus.registerVirtualObject(path, guard, QDBusConnection::SubPath))
        return true;
    // Nothing may stay unserved: the bridge goes back.
    delete guard;
    bus.registerVirtualObject(path, bridge, QDBusConnection::SubPath);
    return false;
}

AccessibilityBusGuard::Signatures AccessibilityBusGuard::declaredSignatures(const QString& introspection)
{
    Signatures signatures;
    QXmlStreamReader xml(introspection);
    QString interface;
    QString method;
    QString signature;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (xml.name() == QLatin1String("interface")) {
                interface = xml.attributes().value(QLatin1String("name")).toString();
            } else if (xml.name() == QLatin1String("method")) {
                method = xml.attributes().value(QLatin1String("name")).toString();
                signature.clear();
            } else if (xml.name() == QLatin1String("arg") && !method.isEmpty()) {
                // A method's argument is an in-argument unless it says otherwise.
                if (xml.attributes().value(QLatin1String("direction")) != QLatin1String("out"))
                    signature += xml.attributes().value(QLatin1String("type"));
            }
            break;
        case QXmlStreamReader::EndElement:
            if (xml.name() == QLatin1String("method") && !method.isEmpty()) {
                signatures.insert(key(interface, method), signature);
                method.clear();
            }
            break;
        default:
            break;
        }
    }
    return signatures;
}

bool AccessibilityBusGuard::acceptable(const QString& interface, const QString& member,
                                       const QString& signature, const Signatures& declared, QString* reason)
{
    const auto refuse = [&](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (interface == kProperties) {
        // The bridge answers a property by its interface and name, and sets one with a value.
        if (member == QLatin1String("Get") && signature == QLatin1String("ss"))
            return true;
        if (member == QLatin1String("Set") && signature == QLatin1String("ssv"))
            return true;
        if (member == QLatin1String("GetAll"))
            return refuse(QStringLiteral("GetAll is not offered here: ask for each property with Get"));
        return refuse(
            QStringLiteral("Properties.%1 with arguments \"%2\" is not offered here").arg(member, signature));
    }
    const auto found = declared.constFind(key(interface, member));
    if (found != declared.constEnd() && *found != signature)
        return refuse(QStringLiteral("%1.%2 takes arguments \"%3\", not \"%4\"")
                          .arg(interface, member, *found, signature));
    return true;
}

bool AccessibilityBusGuard::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (!bridge_)
        return false;
    if (message.type() == QDBusMessage::MethodCallMessage &&
        message.interface() != QLatin1String("org.freedesktop.DBus.Introspectable")) {
        const QString introspection = bridge_->introspect(message.path());
        auto found = parsed_.constFind(introspection);
        if (found == parsed_.constEnd())
            found = parsed_.insert(introspection, declaredSignatures(introspection));
        QString reason;
        if (!acceptable(message.interface(), message.member(), message.signature(), *found, &reason)) {
            connection.send(message.createErrorReply(QDBusError::InvalidArgs, reason));
            return true;
        }
    }
    return bridge_->handleMessage(message, connection);
}

QString AccessibilityBusGuard::introspect(const QString& path) const
{
    return bridge_ ? bridge_->introspect(path) : QString();
}

} // namespace platform::ui
