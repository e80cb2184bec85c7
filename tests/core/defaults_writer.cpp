// Writes one of each value type into a defaults file, in its own process, for the round-trip test.
#include "platform/core/user_defaults.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    platform::UserDefaults defaults(QString::fromLocal8Bit(argv[1]));
    defaults.setBool(QStringLiteral("DidShowIntro"), true);
    defaults.setDouble(QStringLiteral("LastUsedLeftGain"), 1.5);
    defaults.setDouble(QStringLiteral("LastUsedRightGain"), 2.0);
    defaults.setInteger(QStringLiteral("FragmentsFixed"), 7);
    defaults.setString(QStringLiteral("Text"), QStringLiteral("abc"));
    defaults.setString(QStringLiteral("TrueText"), QStringLiteral("true"));
    defaults.setDate(QStringLiteral("LastRatingDate"),
                     QDateTime::fromString(QStringLiteral("2026-03-04T05:06:07.250Z"), Qt::ISODateWithMs));
    defaults.flush();
    return 0;
}
