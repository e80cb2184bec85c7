#pragma once

#include "engine/space.h"
#include "platform/ui/screen.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

namespace platform::ui {
class Button;
}

namespace Aurivander {

class SpaceViewController;

// The spaces, one page each, paged sideways (a horizontal drag, the arrow buttons, or Left/Right), with a
// page indicator. Every page's report goes to spaceUpdateHandler; after every page turn, whether it completed
// or not, pageChangedHandler gets the index of the page shown and that page reports its space with false.
// Paging does not wrap around. Main thread.
class SpacesPageViewController : public platform::ui::Screen
{
    Q_OBJECT
public:
    static constexpr double kSwipeDistance = 40.0; // points a drag must travel to turn the page

    explicit SpacesPageViewController(QWidget* parent = nullptr);

    QList<platform::ui::Screen*> pageViewControllers;
    std::function<void(const std::shared_ptr<Space>&, bool)> spaceUpdateHandler =
        [](const std::shared_ptr<Space>&, bool) {};
    std::function<void(int)> pageChangedHandler = [](int) {};

    void viewDidLoad() override;
    // Reports the page in view (not always the first one) with false.
    void viewDidAppear(bool animated) override;

    int presentationCount() const;
    int presentationIndex() const;
    platform::ui::Screen* viewControllerBefore(platform::ui::Screen* page) const;
    platform::ui::Screen* viewControllerAfter(platform::ui::Screen* page) const;
    // Ends a page turn; previous is the page shown before it.
    void didFinishAnimating(platform::ui::Screen* previous, bool completed);

    platform::ui::Screen* shownPage() const { return shown_; }
    // Turns one page forward or back as a swipe does; past either end nothing happens (no report).
    void turnForward();
    void turnBack();

    platform::ui::Button* previousButton = nullptr;
    platform::ui::Button* nextButton = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showPage(platform::ui::Screen* page);
    void turn(platform::ui::Screen* to);
    void layoutPages();
    QPointer<platform::ui::Screen> shown_;
    QPointF pressAt_;
    bool pressed_ = false;
};

// Registers the two page kinds under the storyboard "Main" ("fixedSpaceViewController",
// "editableSpaceViewController"). Idempotent.
void registerSpacePages();

} // namespace Aurivander
