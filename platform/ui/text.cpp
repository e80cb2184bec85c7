/*
 * Looks up translated text by its English wording, and installs the app's and the base package's
 * translation files for the system locale.
 */
#include "platform/ui/text.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace platform::ui {

QString localized(const char* context, const QString& english)
{
    const QByteArray key = english.toUtf8();
    // The UTF-8 bytes are the source text that Qt looks up; the local key keeps them alive for the
    // call.
    return QCoreApplication::translate(context, key.constData());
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
        // Parented to the application object; a translator that fails to load or install is
        // deleted, so the result is 0, 1 or 2.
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
