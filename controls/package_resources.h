#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>

#include <functional>
#include <map>

class QWidget;

namespace OVBasePackage {

// A resource bundle: a root in the Qt resource tree (":/OVBasePackage") holding images, and the "nibs" of the
// bundle — functions that build a view tree for an owner, naming each outlet by its object name.
class ResourceBundle
{
public:
    using NibBuilder = std::function<QWidget*(QWidget* owner)>;

    explicit ResourceBundle(QString root);

    const QString& root() const { return root_; }
    // The resource path of a file of the bundle ("images/OVCheckmarkWhite.svg" → ":/OVBasePackage/images/…").
    QString path(const QString& relative) const;
    // The image named name (images/<name>.svg or .png) at size points (the artwork's own size when empty);
    // a null image when the bundle has none of that name.
    QImage image(const QString& name, QSizeF size = {}) const;
    bool hasImage(const QString& name) const;
    // The text for key in the bundle's default text table, the key itself when there is no entry.
    QString localizedString(const QString& key) const;

    void registerNib(const QString& name, NibBuilder builder);
    bool hasNib(const QString& name) const;
    // Builds the nib for owner; null when the bundle has no nib of that name.
    QWidget* loadNib(const QString& name, QWidget* owner) const;

    // The app's own bundle (":/Aurivander"): where a view's nib comes from when it names no bundle.
    static ResourceBundle& main();

private:
    QString imagePath(const QString& name) const;
    QString root_;
    const char* textContext_;
    std::map<QString, NibBuilder> nibs_;
};

// The base package's bundle, found at first use and kept for the life of the process. The program stops with
// "unable to find bundle named OVBasePackage_OVBasePackage" when the package's resources are not linked in.
ResourceBundle& packageResourceBundle();

// An empty class of the package, so that "the bundle that holds the package's code" can be named.
class BundleFinder
{
};

} // namespace OVBasePackage
