#pragma once

#include "platform/ui/view.h"

#include <QPointer>

namespace OVBasePackage {

class ResourceBundle;

// The base of the package's nib-backed views: loads the nib named after the class and pins the nib's view to
// all four edges. C++ cannot reach a subclass's overrides from the base constructor, so each subclass calls
// setupFromNib() first thing in its own constructor; outlets are connected once it returns. Main thread only.
class PinnedBaseView : public platform::ui::View
{
    Q_OBJECT
public:
    explicit PinnedBaseView(QWidget* parent = nullptr);

    // The view loaded from the nib, pinned to all four edges; null before setupFromNib().
    QWidget* view() const { return view_; }
    void setView(QWidget* view) { view_ = view; }

    // The bundle to load the nib from; null means the bundle of the view's own module (the app's).
    virtual ResourceBundle* nibBundle() const { return nullptr; }
    // The class name without its namespace ("OVBasePackage::Monitor" → "Monitor").
    virtual QString nibName() const;
    // The nib's first view, built with this view as owner; null when the bundle has no such nib.
    virtual QWidget* loadViewFromNib();
    // Loads the nib and pins it; stops the program when the nib is missing (a packaging fault).
    virtual void setupFromNib();

protected:
    // The outlet of the loaded nib named name; stops the program when the nib does not connect it.
    template <typename T> T* outlet(const char* name) const
    {
        T* found = view_ ? view_->findChild<T*>(QString::fromLatin1(name)) : nullptr;
        if (!found)
            missingOutlet(name);
        return found;
    }

private:
    [[noreturn]] void missingOutlet(const char* name) const;
    QPointer<QWidget> view_;
};

} // namespace OVBasePackage
