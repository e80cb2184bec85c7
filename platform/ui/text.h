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

// A fraction of work done as the screens show it, "42%": held to 0-100 (a fraction that is not a number shows
// 0%), so a caller's overshoot or a broken count never reads as "1e+10%".
QString percentText(double fraction);

// Loads the translations for the system locale from ":/Aurivander/translations" and
// ":/OVBasePackage/translations" (files "<prefix>_<locale>.qm"). Returns how many were installed.
int installTranslations();

} // namespace platform::ui
