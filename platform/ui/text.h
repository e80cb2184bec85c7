#pragma once

#include <QString>

namespace platform::ui {

// Text lookup with the English text as the key, through Qt's translations. The app's texts use the context
// "Aurivander", the base package's "OVBasePackage". A text without a translation is its key.
QString localized(const char* context, const QString& english);
inline QString appText(const QString& english)
{
    return localized("Aurivander", english);
}
inline QString baseText(const QString& english)
{
    return localized("OVBasePackage", english);
}

// Loads the translations for the system locale from ":/Aurivander/translations" and
// ":/OVBasePackage/translations" (files "<prefix>_<locale>.qm"). Returns how many were installed.
int installTranslations();

} // namespace platform::ui
