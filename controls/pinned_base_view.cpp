/*
 * PinnedBaseView finds its nib by class name, builds it from the chosen bundle and fills itself
 * with it through a zero-margin layout. outlet() then looks up named children of that view. A
 * missing nib or a missing outlet ends the program through qFatal.
 */
#include "controls/pinned_base_view.h"

#include "controls/package_resources.h"

#include <QVBoxLayout>

namespace OVBasePackage {

PinnedBaseView::PinnedBaseView(QWidget* parent) : platform::ui::View(parent) {}

QString PinnedBaseView::nibName() const
{
    const QString name = QString::fromLatin1(metaObject()->className());
    // "OVBasePackage::Monitor" gives "Monitor". Whatever follows a last '.' is then taken too, and
    // a name with neither separator comes back whole.
    return name.section(QStringLiteral("::"), -1).section(QLatin1Char('.'), -1);
}

QWidget* PinnedBaseView::loadViewFromNib()
{
    ResourceBundle* bundle = nibBundle();
    // When nibBundle() is null, the app's bundle is used.
    return (bundle ? *bundle : ResourceBundle::main()).loadNib(nibName(), this);
}

void PinnedBaseView::setupFromNib()
{
    // view_ is a QPointer, so it becomes null if the loaded view is deleted.
    view_ = loadViewFromNib();
    if (!view_) {
        const QByteArray name = nibName().toUtf8();
        qFatal("missing nib %s: the view has nothing to show", name.constData());
    }
    // The loaded root is made transparent and stops filling its background, so this view's own
    // background shows through.
    if (auto* loaded = qobject_cast<platform::ui::View*>(view_.data()))
        loaded->setBackgroundColor(Qt::transparent);
    view_->setAutoFillBackground(false);
    // A QWidget holds only one layout, so any earlier layout is deleted first. Deleting the layout
    // does not delete the widgets it managed.
    delete layout();
    auto* pin = new QVBoxLayout(this);
    pin->setContentsMargins(0, 0, 0, 0);
    pin->setSpacing(0);
    pin->addWidget(view_);
}

void PinnedBaseView::missingOutlet(const char* name) const
{
    const QByteArray nib = nibName().toUtf8();
    qFatal("nib %s does not connect the outlet %s", nib.constData(), name);
}

} // namespace OVBasePackage
