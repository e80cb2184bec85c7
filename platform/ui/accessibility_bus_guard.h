#pragma once

#include <QDBusVirtualObject>
#include <QHash>
#include <QPointer>

namespace platform::ui {

// Stands in front of Qt's screen-reader bridge on the accessibility bus. The bridge (Qt 6.4) takes every call
// on the app's accessible objects as well formed: it reads the arguments a call should have without looking
// whether they are there, so a call with fewer (the Properties GetAll an inspector makes while it introspects
// the objects, which has one argument where Get has two) reads past its arguments and crashes the app. The
// guard takes the bridge's place at its path and hands it only calls whose arguments are what the objects
// declare (Properties: Get and Set); it answers any other with an error. Main thread.
class AccessibilityBusGuard : public QDBusVirtualObject
{
    Q_OBJECT
public:
    // The path the bridge serves its accessible objects under, and the name of its connection.
    static constexpr const char* kObjectPath = "/org/a11y/atspi/accessible";
    static constexpr const char* kConnectionName = "a11y";

    // Puts a guard in front of the bridge whenever the bridge registers its objects (at start, or once an
    // accessibility bus appears), before any call reaches them. Call once, after the application object
    // exists.
    static void install();
    // Takes the bridge's place now if the bridge has registered and no guard stands there yet; whether one
    // stands there afterwards.
    static bool guardNow();

    // The in-argument signatures an introspection document declares, by "interface.member".
    using Signatures = QHash<QString, QString>;
    static Signatures declaredSignatures(const QString& introspection);
    // Whether a call may reach the bridge: its arguments are those declared for it (a call nothing is
    // declared for goes on: the bridge refuses what it does not know by itself). The reason when not.
    static bool acceptable(const QString& interface, const QString& member, const QString& signature,
                           const Signatures& declared, QString* reason);

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString& path) const override;

private:
    explicit AccessibilityBusGuard(QDBusVirtualObject* bridge);

    QPointer<QDBusVirtualObject> bridge_;
    // The signatures of each introspection document the bridge gave (one per set of interfaces an object
    // has).
    QHash<QString, Signatures> parsed_;
};

} // namespace platform::ui
