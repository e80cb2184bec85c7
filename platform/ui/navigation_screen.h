#pragma once

#include "platform/ui/screen.h"

#include <QList>

class QLabel;

namespace platform::ui {

class Button;

// A stack of screens with a bar that shows the top screen's title and a back button.
class NavigationScreen : public Screen
{
    Q_OBJECT
public:
    explicit NavigationScreen(Screen* root, QWidget* parent = nullptr);

    // Pushes screen on top (a slide-free cross-fade of 0.3 s when animated).
    void push(Screen* screen, bool animated);
    // Pops the top screen unless it is the root; returns it (its owner keeps it).
    Screen* pop(bool animated);
    void popToRoot(bool animated);
    Screen* topScreen() const;
    QList<Screen*> screens() const;

    void setNavigationBarHidden(bool hidden);
    bool isNavigationBarHidden() const;

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutContent();
    void updateBar();
    QList<QPointer<Screen>> stack_;
    QList<QPointer<QWidget>> formerParents_;
    QWidget* bar_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    Button* backButton_ = nullptr;
};

} // namespace platform::ui
