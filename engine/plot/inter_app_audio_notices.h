#pragma once

#include <QObject>
#include <QString>

namespace OVBasePackage {

// The process's notices that an inter-app audio connection was made ("IAAConnected") or ended
// ("IAADisconnected"). Observers connect to posted(); main thread.
class InterAppAudioNotices final : public QObject
{
    Q_OBJECT

public:
    static InterAppAudioNotices& instance();
    static QString connectedName() { return QStringLiteral("IAAConnected"); }
    static QString disconnectedName() { return QStringLiteral("IAADisconnected"); }

    void post(const QString& name) { emit posted(name); }

signals:
    void posted(const QString& name);
};

} // namespace OVBasePackage
