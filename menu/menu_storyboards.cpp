/*
 * Registers three screen factories with the storyboard registry under their storyboard and screen
 * names, and resolves package resources: image paths by name, with SVG preferred over PNG, and the
 * promotional video. Each registration checks the registry first, so calling it before every
 * presentation never adds an entry twice.
 */
#include "menu/menu_storyboards.h"

#include "controls/package_resources.h"
#include "menu/ov_import_audio_view_controller.h"
#include "menu/ov_menu_view_controller.h"
#include "menu/ov_oskira_advertisement_view_controller.h"
#include "platform/ui/storyboard.h"

#include <QFile>

namespace OVBasePackage {

void registerMenuStoryboards()
{
    using platform::ui::Storyboard;
    if (!Storyboard::contains(QStringLiteral("OVMenu"), QStringLiteral("OVMenuViewController")))
        Storyboard::registerScreen(
            QStringLiteral("OVMenu"), QStringLiteral("OVMenuViewController"),
            [] { return new OVMenuViewController; }, true);
    if (!Storyboard::contains(QStringLiteral("OVAdvertisement"), QStringLiteral("OskiraAdvertisement")))
        Storyboard::registerScreen(QStringLiteral("OVAdvertisement"), QStringLiteral("OskiraAdvertisement"),
                                   [] { return new OVOskiraAdvertisementViewController; });
    if (!Storyboard::contains(QStringLiteral("OVImport"), QStringLiteral("OVImportAudioViewController")))
        Storyboard::registerScreen(
            QStringLiteral("OVImport"), QStringLiteral("OVImportAudioViewController"),
            [] { return new OVImportAudioViewController; }, true);
}

QString packageImagePath(const QString& name)
{
    const QString svg =
        packageResourceBundle().path(QStringLiteral("images/") + name + QStringLiteral(".svg"));
    const QString png =
        packageResourceBundle().path(QStringLiteral("images/") + name + QStringLiteral(".png"));
    // The SVG path wins when the SVG exists or when neither file exists; the PNG path is returned
    // only when the SVG is missing and the PNG is present, e.g. name "x" with only images/x.png
    // present gives the PNG.
    return QFile::exists(svg) || !QFile::exists(png) ? svg : png;
}

QString promoVideoPath()
{
    return packageResourceBundle().path(QStringLiteral("oskira-promo.mp4"));
}

} // namespace OVBasePackage
