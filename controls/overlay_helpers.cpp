#include "controls/overlay_helpers.h"

#include "controls/package_resources.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/navigation_screen.h"
#include "platform/ui/screen.h"
#include "platform/ui/ui_clock.h"
#include "platform/ui/view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QLabel>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <vector>

namespace OVBasePackage {

using platform::ui::alpha;
using platform::ui::setAlpha;

namespace {

const char* const kTagProperty = "ovTag";
// Every show and hide stamps the box with a new generation; delayed work of an older one then does nothing.
const char* const kGenerationProperty = "ovOverlayGeneration";
const char* const kFadeProperty = "ovOverlayFade";

constexpr int kBoxWidth = 220;
constexpr int kBoxHeight = kOverlayBoxHeight;
constexpr int kBoxRaise = 30;

int nextGeneration()
{
    static int generation = 0;
    return ++generation;
}

int stamp(QWidget* box)
{
    const int generation = nextGeneration();
    box->setProperty(kGenerationProperty, generation);
    return generation;
}

bool isGeneration(const QPointer<QWidget>& box, int generation)
{
    return box && box->property(kGenerationProperty).toInt() == generation;
}

QLabel* makeLabel(QWidget* box, int tag, int pixelSize, bool multiline, const QString& text)
{
    auto* label = new QLabel(text, box);
    setTag(label, tag);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(multiline);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

// Places the box's content as the overlay's constraints do: spinner 30 below the top, each label under the
// view above it, the checkmark centred on the spinner.
void layoutBox(QWidget* box)
{
    const int innerWidth = kBoxWidth - 20;
    auto place = [&](int tag, int top, int height) {
        if (QWidget* v = viewWithTag(box, tag))
            v->setGeometry((kBoxWidth - innerWidth) / 2, top, innerWidth, height);
        return top + height;
    };
    auto labelHeight = [&](int tag) {
        auto* label = qobject_cast<QLabel*>(viewWithTag(box, tag));
        if (!label)
            return 0;
        if (!label->wordWrap())
            return label->fontMetrics().height();
        return label->text().isEmpty() ? label->fontMetrics().height() : label->heightForWidth(innerWidth);
    };
    QWidget* spinner = viewWithTag(box, kSpinnerTag);
    const int spinnerSize = platform::ui::ActivityIndicator::kLargeSize;
    if (spinner)
        spinner->setGeometry((kBoxWidth - spinnerSize) / 2, 30, spinnerSize, spinnerSize);
    const int spinnerBottom = 30 + spinnerSize;
    const int textBottom = place(kTextLabelTag, spinnerBottom + 10, labelHeight(kTextLabelTag));
    place(kProgressLabelTag, textBottom + 5, labelHeight(kProgressLabelTag));
    int checkBottom = spinnerBottom;
    if (auto* check = qobject_cast<platform::ui::ImageView*>(viewWithTag(box, kCheckmarkTag))) {
        const QSizeF size =
            check->image().isNull() ? QSizeF(50, 50) : platform::ui::logicalSize(check->image());
        const QPointF centre(kBoxWidth / 2.0, 30 + spinnerSize / 2.0);
        check->setGeometry(QRectF(centre - QPointF(size.width(), size.height()) / 2.0, size).toRect());
        checkBottom = check->geometry().bottom() + 1;
    }
    const int completionBottom = place(kCompletionTextTag, checkBottom + 10, labelHeight(kCompletionTextTag));
    place(kCompletionSubTextTag, completionBottom + 10, labelHeight(kCompletionSubTextTag));
}

// The direct child of object of type T (a helper object without a meta-object of its own), or null.
template <typename T> T* helperOf(const QObject* object)
{
    for (QObject* child : object->children())
        if (auto* helper = dynamic_cast<T*>(child))
            return helper;
    return nullptr;
}

// Where a screen wants the progress box of its overlays: a child of the screen (ov_setOverlayArea).
class OverlayArea : public QObject
{
public:
    OverlayArea(platform::ui::Screen* screen, std::function<QRect()> wanted)
        : QObject(screen), area(std::move(wanted))
    {
    }
    std::function<QRect()> area; // in the screen's coordinates
};

// Keeps the dim view over the whole host and the box centred in it, or in the area the screen that showed the
// overlay gave (a sheet keeps it clear of its rows), as either changes size.
class OverlayPlacement : public QObject
{
public:
    OverlayPlacement(QWidget* host, QWidget* dim, QWidget* box)
        : QObject(box), host_(host), dim_(dim), box_(box)
    {
        host->installEventFilter(this);
        place();
    }
    // The screen whose overlay this is now (the host may be a navigation screen shared by several).
    void setScreen(platform::ui::Screen* screen)
    {
        if (screen == screen_)
            return;
        if (screen_)
            screen_->removeEventFilter(this);
        screen_ = screen;
        if (screen && screen != host_)
            screen->installEventFilter(this);
        place();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The type first: while a watched screen is being destroyed (it is no longer a Screen then) its events
        // still pass here, and the comparison with screen_ would take it for one.
        if (event->type() == QEvent::Resize && (watched == host_ || watched == screen_))
            place();
        return false;
    }
    void place()
    {
        if (!host_)
            return;
        if (dim_)
            dim_->setGeometry(host_->rect());
        if (!box_)
            return;
        QRect area = host_->rect();
        if (screen_) {
            if (auto* given = helperOf<OverlayArea>(screen_); given && given->area) {
                const QRect inScreen = given->area();
                area = QRect(screen_->mapTo(host_, inScreen.topLeft()), inScreen.size()) & host_->rect();
            }
        }
        // Raised a little above the centre where the area leaves room for it, never touching its edge.
        constexpr int kEdge = 8;
        const int raise = std::clamp((area.height() - kBoxHeight) / 2 - kEdge, 0, kBoxRaise);
        box_->setGeometry(area.left() + (area.width() - kBoxWidth) / 2,
                          area.top() + (area.height() - kBoxHeight) / 2 - raise, kBoxWidth, kBoxHeight);
    }

private:
    QPointer<QWidget> host_;
    QPointer<QWidget> dim_;
    QPointer<QWidget> box_;
    QPointer<platform::ui::Screen> screen_;
};

// The box of host's overlay stands where screen, which shows it now, wants it.
void placeFor(platform::ui::Screen& screen, QWidget* box)
{
    if (auto* placement = helperOf<OverlayPlacement>(box))
        placement->setScreen(&screen);
}

QString baseTextOverlay()
{
    return packageResourceBundle().localizedString(QStringLiteral("In progress"));
}

// The box reads as what it shows, work in progress (it holds the keyboard while the veil is up).
QAccessibleInterface* boxAccessibleFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && tagOf(widget) == kBoxTag)
        return new QAccessibleWidget(widget, QAccessible::ProgressBar);
    return nullptr;
}

QWidget* ensureOverlayViews(QWidget* host)
{
    if (QWidget* box = viewWithTag(host, kBoxTag))
        return box;
    auto* dim = new platform::ui::View(host);
    setTag(dim, kDimViewTag);
    dim->setBackgroundColor(QColor::fromRgbF(0, 0, 0, 0.2f));
    setAlpha(dim, 0.0);

    static const bool boxReadable = (QAccessible::installFactory(boxAccessibleFactory), true);
    Q_UNUSED(boxReadable);
    auto* box = new platform::ui::View(host);
    setTag(box, kBoxTag);
    box->setBackgroundColor(QColor::fromRgbF(0, 0, 0, 0.7f));
    box->layer().cornerRadius = 3.0;
    box->layer().masksToBounds = true;
    setAlpha(box, 0.0);
    box->setAccessibleName(baseTextOverlay());

    auto* spinner = new platform::ui::ActivityIndicator(box);
    setTag(spinner, kSpinnerTag);
    spinner->setColor(Qt::white);
    makeLabel(box, kTextLabelTag, 15, false, QString());
    makeLabel(box, kProgressLabelTag, 15, false, QStringLiteral("(0%)"));
    auto* check =
        new platform::ui::ImageView(packageResourceBundle().image(QStringLiteral("OVCheckmarkWhite")), box);
    setTag(check, kCheckmarkTag);
    check->setContentMode(platform::ui::ContentMode::ScaleAspectFit);
    check->setAccessibleName(packageResourceBundle().localizedString(QStringLiteral("Done")));
    makeLabel(box, kCompletionTextTag, 15, true, QString());
    makeLabel(box, kCompletionSubTextTag, 13, true, QString());
    layoutBox(box);

    new OverlayPlacement(host, dim, box);
    // The dimmed view covers the host's controls while work runs and cannot be closed; the box, read out by
    // its name, holds the keyboard meanwhile.
    box->setFocusPolicy(Qt::TabFocus);
    platform::ui::Screen::markAsVeil(dim, box);
    box->show();
    dim->show();
    dim->raise();
    box->raise();
    return box;
}

void setShown(QWidget* host, int tag, bool shown)
{
    if (QWidget* v = viewWithTag(host, tag))
        v->setVisible(shown);
}

// Fades the box (and the dim view when withDim) to target over 0.3 s; one fade per box at a time, the newer
// one taking over from where the older one stood.
void fade(QWidget* host, bool withDim, double target, std::function<void()> done)
{
    QPointer<QWidget> box = viewWithTag(host, kBoxTag);
    QPointer<QWidget> dim = withDim ? viewWithTag(host, kDimViewTag) : nullptr;
    if (!box)
        return;
    auto& clock = platform::ui::UiClock::current();
    const QVariant previous = box->property(kFadeProperty);
    if (previous.isValid())
        clock.cancel(previous.toInt());
    const double boxFrom = alpha(box);
    const double dimFrom = dim ? alpha(dim) : 0.0;
    const int id = clock.animate(
        kOverlayFadeSeconds, box,
        [box, dim, boxFrom, dimFrom, target](double t) {
            if (box)
                setAlpha(box, boxFrom + (target - boxFrom) * t);
            if (dim)
                setAlpha(dim, dimFrom + (target - dimFrom) * t);
        },
        [box, done = std::move(done)]() {
            if (box)
                box->setProperty(kFadeProperty, QVariant());
            if (done)
                done();
        });
    box->setProperty(kFadeProperty, id);
}

void removeOverlay(QWidget* host)
{
    QWidget* box = viewWithTag(host, kBoxTag);
    QWidget* dim = viewWithTag(host, kDimViewTag);
    if (box) {
        if (QVariant fadeId = box->property(kFadeProperty); fadeId.isValid())
            platform::ui::UiClock::current().cancel(fadeId.toInt());
        box->hide();
        box->deleteLater();
        box->setParent(nullptr); // out of the hierarchy at once; tag lookups no longer find it
    }
    if (dim) {
        dim->hide();
        dim->deleteLater();
        dim->setParent(nullptr);
    }
}

// Fades the overlay out and removes it, unless a later show or hide has taken it over meanwhile.
void fadeOutAndRemove(QWidget* host)
{
    QWidget* box = viewWithTag(host, kBoxTag);
    if (!box)
        return;
    const int generation = stamp(box);
    QPointer<QWidget> hostGuard(host);
    QPointer<QWidget> boxGuard(box);
    fade(host, true, 0.0, [hostGuard, boxGuard, generation]() {
        if (hostGuard && isGeneration(boxGuard, generation))
            removeOverlay(hostGuard);
    });
}

} // namespace

QWidget* overlayHost(platform::ui::Screen& screen)
{
    if (auto* nav = screen.navigationScreen())
        return nav;
    return &screen;
}

void setTag(QWidget* view, int tag)
{
    view->setProperty(kTagProperty, tag);
}

int tagOf(const QWidget* view)
{
    const QVariant tag = view ? view->property(kTagProperty) : QVariant();
    return tag.isValid() ? tag.toInt() : 0;
}

QWidget* viewWithTag(QWidget* host, int tag)
{
    if (!host)
        return nullptr;
    if (tagOf(host) == tag)
        return host;
    const auto children = host->findChildren<QWidget*>();
    for (QWidget* child : children) {
        if (tagOf(child) == tag)
            return child;
    }
    return nullptr;
}

void ov_setOverlayArea(platform::ui::Screen& screen, std::function<QRect()> area)
{
    delete helperOf<OverlayArea>(&screen);
    new OverlayArea(&screen, std::move(area));
}

void ov_showLoadingOverlay(platform::ui::Screen& screen, const QString& text, bool showProgress)
{
    QWidget* host = overlayHost(screen);
    QWidget* box = ensureOverlayViews(host);
    placeFor(screen, box);
    stamp(box);
    if (auto* label = qobject_cast<QLabel*>(viewWithTag(host, kTextLabelTag)))
        label->setText(text);
    setShown(host, kProgressLabelTag, showProgress);
    setShown(host, kSpinnerTag, true);
    setShown(host, kTextLabelTag, true);
    setShown(host, kCompletionTextTag, false);
    setShown(host, kCompletionSubTextTag, false);
    setShown(host, kCheckmarkTag, false);
    if (auto* spinner = qobject_cast<platform::ui::ActivityIndicator*>(viewWithTag(host, kSpinnerTag)))
        spinner->startAnimating();
    layoutBox(box);
    fade(host, true, 1.0, {});
}

void ov_updateLoadingOverlay(platform::ui::Screen& screen, const QString& text)
{
    QWidget* host = overlayHost(screen);
    if (auto* label = qobject_cast<QLabel*>(viewWithTag(host, kTextLabelTag))) {
        label->setText(text);
        layoutBox(label->parentWidget());
    }
}

void ov_updateLoadingOverlayProgress(platform::ui::Screen& screen, double progress)
{
    if (auto* label = qobject_cast<QLabel*>(viewWithTag(overlayHost(screen), kProgressLabelTag)))
        label->setText(QString::asprintf("(%.0f%%)", progress * 100.0));
}

void ov_hideLoadingOverlay(platform::ui::Screen& screen, bool animated)
{
    QWidget* host = overlayHost(screen);
    QWidget* box = viewWithTag(host, kBoxTag);
    if (!box)
        return;
    if (!animated) {
        removeOverlay(host);
        return;
    }
    fadeOutAndRemove(host);
}

void ov_showCompletionOverlay(platform::ui::Screen& screen, const QString& text, const QString& subText,
                              double hideDelay)
{
    QWidget* host = overlayHost(screen);
    QWidget* box = ensureOverlayViews(host);
    placeFor(screen, box);
    const int generation = stamp(box);
    QPointer<QWidget> hostGuard(host);
    QPointer<QWidget> boxGuard(box);
    auto reveal = [hostGuard, boxGuard, generation, text, subText, hideDelay]() {
        if (!hostGuard || !isGeneration(boxGuard, generation))
            return; // another show or a hide has taken the overlay over
        QWidget* h = hostGuard;
        if (auto* label = qobject_cast<QLabel*>(viewWithTag(h, kCompletionTextTag)))
            label->setText(text);
        if (auto* label = qobject_cast<QLabel*>(viewWithTag(h, kCompletionSubTextTag)))
            label->setText(subText);
        if (auto* spinner = qobject_cast<platform::ui::ActivityIndicator*>(viewWithTag(h, kSpinnerTag)))
            spinner->stopAnimating();
        setShown(h, kProgressLabelTag, false);
        setShown(h, kSpinnerTag, false);
        setShown(h, kTextLabelTag, false);
        setShown(h, kCompletionTextTag, true);
        setShown(h, kCompletionSubTextTag, true);
        setShown(h, kCheckmarkTag, true);
        layoutBox(boxGuard);
        fade(h, true, 1.0, {});
        platform::ui::UiClock::current().schedule(hideDelay, h, [hostGuard, boxGuard, generation]() {
            // Only this overlay's own removal: a later loading or completion overlay stays.
            if (hostGuard && isGeneration(boxGuard, generation))
                fadeOutAndRemove(hostGuard);
        });
    };
    if (alpha(box) > 0.0)
        fade(host, false, 0.0, reveal);
    else
        reveal();
}

platform::ui::AlertController* showAlert(platform::ui::Screen& screen, const QString& title,
                                         const std::optional<QString>& message)
{
    auto* alert = new platform::ui::AlertController(title, message.value_or(QString()));
    alert->addAction(packageResourceBundle().localizedString(QStringLiteral("Close")));
    screen.presentAlert(alert);
    return alert;
}

void showFailureAlert(platform::ui::Screen& screen, const std::optional<QString>& message)
{
    showAlert(screen, packageResourceBundle().localizedString(QStringLiteral("Failure")), message);
}

} // namespace OVBasePackage
