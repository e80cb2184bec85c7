#include "platform/ui/text.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

#include <algorithm>
#include <cmath>

namespace platform::ui {

QString localized(const char* context, const QString& english)
{
    const QByteArray key = english.toUtf8();
    return QCoreApplication::translate(context, key.constData());
}

QString percentText(double fraction)
{
    const double held = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    return QString::asprintf("%.0f%%", held * 100.0);
}

int installTranslations()
{
    int installed = 0;
    const struct
    {
        const char* prefix;
        const char* folder;
    } tables[] = {{"aurivander", ":/Aurivander/translations"},
                  {"ovbasepackage", ":/OVBasePackage/translations"}};
    for (const auto& table : tables) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(QLocale(), QString::fromLatin1(table.prefix), QStringLiteral("_"),
                             QString::fromLatin1(table.folder)) &&
            QCoreApplication::installTranslator(translator)) {
            ++installed;
        } else {
            delete translator;
        }
    }
    return installed;
}

} // namespace platform::ui
