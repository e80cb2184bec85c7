/*
 * ResourceBundle turns a root in the Qt resource tree into file paths, images and localized text,
 * and keeps a table of nib builders by name. main() gives the app's bundle.
 * packageResourceBundle() creates the package's bundle once and registers the package nibs before
 * the first caller gets it.
 */
#include "controls/package_resources.h"

#include "controls/package_nibs.h"
#include "platform/ui/icons.h"
#include "platform/ui/text.h"

#include <QDir>
#include <QFile>
#include <QWidget>

#include <mutex>

namespace OVBasePackage {

ResourceBundle::ResourceBundle(QString root)
    : root_(std::move(root)),
      textContext_(root_ == QLatin1String(":/OVBasePackage") ? "OVBasePackage" : "Aurivander")
{
}

QString ResourceBundle::path(const QString& relative) const
{
    return root_ + QLatin1Char('/') + relative;
}

QString ResourceBundle::imagePath(const QString& name) const
{
    // .svg is checked before .png, so the svg wins when both exist; the result is empty when
    // neither exists.
    for (const char* suffix : {".svg", ".png"}) {
        const QString candidate = path(QStringLiteral("images/") + name + QLatin1String(suffix));
        if (QFile::exists(candidate))
            return candidate;
    }
    return {};
}

bool ResourceBundle::hasImage(const QString& name) const
{
    return !imagePath(name).isEmpty();
}

QImage ResourceBundle::image(const QString& name, QSizeF size) const
{
    const QString file = imagePath(name);
    // An unknown name gives a null QImage without calling Icons.
    return file.isEmpty() ? QImage() : platform::ui::Icons::image(file, size);
}

QString ResourceBundle::localizedString(const QString& key) const
{
    return platform::ui::localized(textContext_, key);
}

void ResourceBundle::registerNib(const QString& name, NibBuilder builder)
{
    // A second registration of the same name replaces the earlier builder.
    nibs_[name] = std::move(builder);
}

bool ResourceBundle::hasNib(const QString& name) const
{
    return nibs_.count(name) > 0;
}

QWidget* ResourceBundle::loadNib(const QString& name, QWidget* owner) const
{
    auto it = nibs_.find(name);
    return it == nibs_.end() ? nullptr : it->second(owner);
}

ResourceBundle& ResourceBundle::main()
{
    // A function-local static, constructed on the first call.
    static ResourceBundle bundle(QStringLiteral(":/Aurivander"));
    return bundle;
}

ResourceBundle& packageResourceBundle()
{
    // call_once runs the creation and the nib registration exactly once, even when first calls
    // race. The bundle is heap-allocated and never freed, so the builders that capture it by
    // reference stay valid.
    static std::once_flag once;
    static ResourceBundle* bundle = nullptr;
    std::call_once(once, []() {
        // The package's resources are compiled into the program; their root must be there.
        static const char* const candidates[] = {":/OVBasePackage"};
        for (const char* candidate : candidates) {
            const QString root = QString::fromLatin1(candidate);
            if (QDir(root).exists()) {
                bundle = new ResourceBundle(root);
                // The nibs are registered before call_once returns, so every caller sees them.
                registerPackageNibs(*bundle);
                return;
            }
        }
        qFatal("unable to find bundle named OVBasePackage_OVBasePackage");
    });
    return *bundle;
}

} // namespace OVBasePackage
