#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <memory>

namespace Aurivander {

// Plain records describing a catalogue of filter sets. Nothing in the app makes or reads them yet.

struct Filter
{
    QString name;
    QString details;
    QList<double> eqs; // equaliser values
};

struct FilterFeature
{
    QImage image;
    QString title;
};

struct FilterSet
{
    QString title;
    QString identifier;
    QString subtitle;
    QImage image;
    QList<std::shared_ptr<Filter>> filters;
    bool useLimiter = false;
};

// Names an engine space by type and identifier, both fixed when it is made.
class AudioEngineSpace
{
public:
    AudioEngineSpace(QString type, QString identifier);
    const QString& type() const { return type_; }
    const QString& identifier() const { return identifier_; }

private:
    const QString type_;
    const QString identifier_;
};

} // namespace Aurivander
