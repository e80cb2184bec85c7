/*
 * Tests the package resource bundle. It checks that one shared bundle is rooted at a Qt resource
 * path, that named images and nibs resolve, that views name their nib after their class and pin
 * the loaded view to their edges, and that texts are translated through an installed QTranslator
 * in the "OVBasePackage" context.
 */
#include "controls/box_level_meter.h"
#include "controls/monitor.h"
#include "controls/ov_progress_overlay_view.h"
#include "controls/package_resources.h"
#include "platform/ui/text.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace OVBasePackage;

TEST(PackageResources, EveryNamedImageAndNibResolves)
{
    ResourceBundle& bundle = packageResourceBundle();
    // Two calls return the same address, so the bundle is one shared instance.
    EXPECT_EQ(&bundle, &packageResourceBundle()); // found once
    EXPECT_EQ(bundle.root(), QStringLiteral(":/OVBasePackage"));
    for (const char* image : {"OVCheckmarkWhite", "MonitorDial", "MonitorNeedle"}) {
        EXPECT_TRUE(bundle.hasImage(QString::fromLatin1(image))) << image;
        EXPECT_FALSE(bundle.image(QString::fromLatin1(image)).isNull()) << image;
    }
    // An unknown name gives a null image rather than an error.
    EXPECT_TRUE(bundle.image(QStringLiteral("NoSuchImage")).isNull());
    for (const char* nib :
         {"OVProgressOverlayView", "HorizontalVolumeMeterView", "VerticalVolumeMeterView", "Monitor"})
        EXPECT_TRUE(bundle.hasNib(QString::fromLatin1(nib))) << nib;
}

TEST(PackageResources, NibIsNamedAfterTheClassAndPinnedToTheEdges)
{
    Monitor monitor;
    EXPECT_EQ(monitor.nibName(), QStringLiteral("Monitor"));
    OVProgressOverlayView overlay;
    EXPECT_EQ(overlay.nibName(), QStringLiteral("OVProgressOverlayView"));
    HorizontalVolumeMeterView meter;
    meter.resize(300, 40);
    meter.show();
    ASSERT_NE(meter.view(), nullptr);
    // After show, the loaded view fills the meter exactly and keeps a transparent background.
    EXPECT_EQ(meter.view()->geometry(), meter.rect());
    EXPECT_EQ(qobject_cast<platform::ui::View*>(meter.view())->backgroundColor(), QColor(Qt::transparent));
}

TEST(PackageResources, TextsAreLookedUpByTheirEnglishKeyInTheirContext)
{
    // With no translator installed, the English key comes back unchanged.
    EXPECT_EQ(packageResourceBundle().localizedString(QStringLiteral("Close")), QStringLiteral("Close"));

    class Fixed : public QTranslator
    {
    public:
        QString translate(const char* context, const char* source, const char*, int) const override
        {
            // The test translator answers only this context and key; an empty result tells Qt that
            // no translation exists.
            if (qstrcmp(context, "OVBasePackage") == 0 && qstrcmp(source, "Close") == 0)
                return QStringLiteral("Schließen");
            return {};
        }
        bool isEmpty() const override { return false; }
    } translator;
    QCoreApplication::installTranslator(&translator);
    EXPECT_EQ(packageResourceBundle().localizedString(QStringLiteral("Close")), QStringLiteral("Schließen"));
    // appText still yields the key, so its lookup does not use the context this translator
    // answers.
    EXPECT_EQ(platform::ui::appText(QStringLiteral("Close")), QStringLiteral("Close"));
    // The translator lives on the stack and must be removed before it is destroyed; removing it
    // also keeps later tests untranslated.
    QCoreApplication::removeTranslator(&translator);
}
