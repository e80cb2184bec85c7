/*
 * Pages through SpaceManager's spaces, one storyboard-made page each, inside a dark rounded card
 * with an arrow button at each side and a row of dots below. viewDidLoad builds the pages and
 * forwards their reports to spaceUpdateHandler. showPage hides the old page and shows the new one,
 * wrapping each in appearance calls, and enables the arrows by neighbour. Arrow buttons,
 * Left/Right keys and horizontal drags all end in turn(). turn() shows the target, if there is
 * one, then calls didFinishAnimating, which reports the shown index and that page's space.
 */
#include "screens/spaces_page_view_controller.h"

#include "platform/ui/storyboard.h"
#include "platform/ui/text.h"
#include "platform/ui/view.h"
#include "screens/editable_space_view_controller.h"
#include "screens/fixed_space_view_controller.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace Aurivander {

using platform::ui::Screen;
using platform::ui::Storyboard;

namespace {
// Height of the strip at the bottom that holds the page dots; pages and arrows stop above it.
constexpr int kIndicatorHeight = 22;
// Width of each side column holding an arrow button; the pages fill the width between the two
// columns.
constexpr int kArrowWidth = 36;
} // namespace

void registerSpacePages()
{
    const QString main = QStringLiteral("Main");
    // Checking before registering lets every viewDidLoad call this without registering a screen
    // twice.
    if (!Storyboard::contains(main, QStringLiteral("fixedSpaceViewController")))
        Storyboard::registerScreen(main, QStringLiteral("fixedSpaceViewController"),
                                   [] { return new FixedSpaceViewController; });
    if (!Storyboard::contains(main, QStringLiteral("editableSpaceViewController")))
        Storyboard::registerScreen(main, QStringLiteral("editableSpaceViewController"),
                                   [] { return new EditableSpaceViewController; });
}

SpacesPageViewController::SpacesPageViewController(QWidget* parent) : Screen(parent)
{
    // A Tab stop: the arrow keys turn its pages.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(platform::ui::appText(QStringLiteral("Spaces")));
    previousButton = new platform::ui::Button(QStringLiteral("‹"), this);
    nextButton = new platform::ui::Button(QStringLiteral("›"), this);
    for (platform::ui::Button* b : {previousButton, nextButton}) {
        QFont font = b->font();
        font.setPixelSize(30);
        b->setFont(font);
        b->setTitleColor(Qt::white);
    }
    connect(previousButton, &QPushButton::clicked, this, &SpacesPageViewController::turnBack);
    connect(nextButton, &QPushButton::clicked, this, &SpacesPageViewController::turnForward);
}

void SpacesPageViewController::viewDidLoad()
{
    registerSpacePages();
    previousButton->setAccessibleName(platform::ui::appText(QStringLiteral("Previous space")));
    nextButton->setAccessibleName(platform::ui::appText(QStringLiteral("Next space")));
    // If this controller is gone by the time a page reports, the forwarding lambda below drops the
    // report.
    QPointer<SpacesPageViewController> self(this);
    for (const std::shared_ptr<Space>& space : SpaceManager::shared().spaces) {
        const QString id = space->isEditable ? QStringLiteral("editableSpaceViewController")
                                             : QStringLiteral("fixedSpaceViewController");
        Screen* made = Storyboard::instantiate(QStringLiteral("Main"), id);
        // A storyboard screen that is not the kind the space needs is deleted, and that space gets
        // no page, so there can be fewer pages than spaces.
        const bool expected = space->isEditable ? qobject_cast<EditableSpaceViewController*>(made) != nullptr
                                                : qobject_cast<FixedSpaceViewController*>(made) != nullptr;
        if (!expected) {
            delete made;
            continue;
        }
        auto* page = static_cast<SpaceViewController*>(made);
        // All pages start hidden: only the page that showPage picks is visible, and layoutPages
        // gives every page the same geometry.
        page->setParent(this);
        page->hide();
        page->space = space;
        page->setAccessibleName(space->name);
        // The handler is looked up on self at call time, so a handler installed after this load
        // (by SpacesPanel::embed) still receives the reports.
        page->spaceUpdateHandler = [self](const std::shared_ptr<Space>& s, bool changed) {
            if (self)
                self->spaceUpdateHandler(s, changed);
        };
        pageViewControllers.append(page);
    }
    // The panel draws its own dark card, so its white texts read on any screen behind it.
    setBackgroundColor(QColor(31, 32, 36));
    layer().cornerRadius = 12.0;
    // With no pages nothing is shown: shown_ stays null, the arrows keep their initial state, and
    // no dots are drawn.
    if (!pageViewControllers.isEmpty())
        showPage(pageViewControllers.first());
}

void SpacesPageViewController::viewDidAppear(bool)
{
    // Before any page is shown, no report is made.
    if (auto* page = qobject_cast<SpaceViewController*>(shown_.data()))
        page->spaceUpdateHandler(page->space, false);
}

int SpacesPageViewController::presentationCount() const
{
    return static_cast<int>(pageViewControllers.size());
}

int SpacesPageViewController::presentationIndex() const
{
    // Falls back to 0 when nothing is shown or the shown page is not in the list, so the first dot
    // is the lit one.
    const qsizetype i = shown_ ? pageViewControllers.indexOf(shown_.data()) : -1;
    return i < 0 ? 0 : static_cast<int>(i);
}

Screen* SpacesPageViewController::viewControllerBefore(Screen* page) const
{
    const qsizetype i = pageViewControllers.indexOf(page);
    // indexOf returns -1 for a page not in the list, and both -1 and 0 give nullptr: paging stops
    // at the first page.
    return i > 0 ? pageViewControllers[i - 1] : nullptr;
}

Screen* SpacesPageViewController::viewControllerAfter(Screen* page) const
{
    const qsizetype i = pageViewControllers.indexOf(page);
    // With three pages, index 2 gives 2 + 1 < 3, which is false, so the last page has no
    // successor.
    return i >= 0 && i + 1 < pageViewControllers.size() ? pageViewControllers[i + 1] : nullptr;
}

void SpacesPageViewController::showPage(Screen* page)
{
    // Showing the page already shown would run its disappear and appear calls for nothing.
    if (shown_ == page)
        return;
    // The old page finishes disappearing before the new one begins to appear.
    if (shown_) {
        shown_->beginAppearance(false, false);
        shown_->hide();
        shown_->endAppearance(false, false);
    }
    shown_ = page;
    page->beginAppearance(true, false);
    // Laid out before it is shown, so the page first appears at its final geometry.
    layoutPages();
    page->show();
    page->endAppearance(true, false);
    // On the first page "previous" is disabled, and on the last page "next" is disabled.
    previousButton->setEnabled(viewControllerBefore(page) != nullptr);
    nextButton->setEnabled(viewControllerAfter(page) != nullptr);
    update();
}

void SpacesPageViewController::turn(Screen* to)
{
    // The page shown before the turn is kept for didFinishAnimating. With to null (a drag given
    // up), nothing changes and completed is false, yet the same page is reported again.
    Screen* previous = shown_;
    if (to)
        showPage(to);
    didFinishAnimating(previous, to != nullptr);
}

void SpacesPageViewController::turnForward()
{
    // Past the last page there is nothing to turn to: no turn starts, so nothing is reported.
    if (Screen* next = shown_ ? viewControllerAfter(shown_) : nullptr)
        turn(next);
}

void SpacesPageViewController::turnBack()
{
    if (Screen* before = shown_ ? viewControllerBefore(shown_) : nullptr)
        turn(before);
}

void SpacesPageViewController::didFinishAnimating(Screen*, bool)
{
    auto* page = qobject_cast<SpaceViewController*>(shown_.data());
    if (!page)
        return;
    // A shown page missing from the list skips pageChangedHandler, but it still reports its space.
    const qsizetype i = pageViewControllers.indexOf(page);
    if (i >= 0)
        pageChangedHandler(static_cast<int>(i));
    page->spaceUpdateHandler(page->space, false);
}

void SpacesPageViewController::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Right)
        turnForward();
    else if (event->key() == Qt::Key_Left)
        turnBack();
    else
        Screen::keyPressEvent(event);
}

void SpacesPageViewController::focusInEvent(QFocusEvent* event)
{
    Screen::focusInEvent(event);
    update(); // the ring
}

void SpacesPageViewController::focusOutEvent(QFocusEvent* event)
{
    Screen::focusOutEvent(event);
    update();
}

void SpacesPageViewController::mousePressEvent(QMouseEvent* event)
{
    // Only a left press arms a swipe. pressAt_ is recorded for any button but is read only while
    // pressed_ is set.
    pressed_ = event->button() == Qt::LeftButton;
    pressAt_ = event->position();
    event->accept();
}

void SpacesPageViewController::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressed_)
        return;
    pressed_ = false;
    // Example: a press at x=200 released at x=150 gives dx=-50 ≤ -40, so the page turns forward. A
    // release at x=230 gives dx=30, more than 8 but less than 40, so turn(nullptr) reports the
    // unchanged page. A drag of 8 points or less does nothing.
    const double dx = event->position().x() - pressAt_.x();
    // A drag to the left brings the next page; a short drag is a turn given up half way.
    if (dx <= -kSwipeDistance)
        turnForward();
    else if (dx >= kSwipeDistance)
        turnBack();
    else if (std::abs(dx) > 8.0)
        turn(nullptr);
}

void SpacesPageViewController::layoutPages()
{
    // Example: in a 300×200 widget the pages get (36, 0, 228, 178), and each arrow is 36×178 at
    // its side.
    const QRect area(kArrowWidth, 0, width() - 2 * kArrowWidth, height() - kIndicatorHeight);
    for (Screen* page : pageViewControllers)
        page->setGeometry(area);
    previousButton->setGeometry(0, 0, kArrowWidth, area.height());
    nextButton->setGeometry(width() - kArrowWidth, 0, kArrowWidth, area.height());
}

void SpacesPageViewController::resizeEvent(QResizeEvent* event)
{
    Screen::resizeEvent(event);
    layoutPages();
}

void SpacesPageViewController::paintEvent(QPaintEvent* event)
{
    Screen::paintEvent(event);
    // The page indicator: one dot per page, the shown one white.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int count = presentationCount();
    const double gap = 16.0;
    // Centres the dot row: with 3 dots in a widget 300 wide, x starts at 150 − 16 = 134, giving
    // dots at 134, 150 and 166.
    double x = width() / 2.0 - gap * (count - 1) / 2.0;
    const double y = height() - kIndicatorHeight / 2.0;
    for (int i = 0; i < count; ++i, x += gap) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(i == presentationIndex() ? QColor(Qt::white) : QColor(255, 255, 255, 90));
        painter.drawEllipse(QPointF(x, y), 3.5, 3.5);
    }
    // The ring follows focus because focusInEvent and focusOutEvent both schedule a repaint.
    if (hasFocus())
        platform::ui::paintFocusRing(painter, QRectF(rect()), 8.0);
}

} // namespace Aurivander
