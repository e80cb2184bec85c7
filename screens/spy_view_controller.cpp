#include "screens/spy_view_controller.h"

#include "controls/ov_custom_effect_view.h"
#include "controls/overlay_helpers.h"
#include "controls/sliders.h"
#include "engine/config.h"
#include "engine/ov_audio_engine.h"
#include "engine/recording.h"
#include "engine/time_text.h"
#include "platform/core/console.h"
#include "platform/core/main_queue.h"
#include "platform/core/user_defaults.h"
#include "platform/dsp/param.h"
#include "platform/services/services.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/icons.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/text.h"
#include "platform/ui/view.h"
#include "screens/bordered_views.h"
#include "screens/gain_model.h"
#include "screens/main_screen_panels.h"
#include "screens/monitor_view.h"
#include "screens/no_headphones_view_controller.h"
#include "screens/no_mic_view_controller.h"
#include "screens/screen_launchers.h"
#include "screens/storyboard_ids.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Aurivander {

using platform::Console;
using platform::formatNumber;
using platform::ui::appText;

namespace {

const QColor kBackground(18, 20, 24);
const QColor kBlue(49, 118, 184);
const QColor kRed(230, 0, 0);
const QColor kGrey(142, 142, 147); // the system grey
const QColor kDarkGrey(85, 85, 85);

void setPixelSize(QWidget* widget, int size, bool bold = false)
{
    QFont font = widget->font();
    font.setPixelSize(size);
    font.setBold(bold);
    widget->setFont(font);
}

// A square glyph button of the top bar.
platform::ui::Button* glyphButton(const QString& image, const QString& name, QWidget* parent)
{
    auto* button = new platform::ui::Button(QString(), parent);
    button->setFixedSize(48, 48);
    button->setImage(platform::ui::Icons::image(image, QSizeF(40, 40)));
    button->setAccessibleName(name);
    return button;
}

QString imagePath(const char* name)
{
    return QStringLiteral(":/Aurivander/images/") + QString::fromLatin1(name) + QStringLiteral(".svg");
}

// The button's accessible name is its visible title, read as one line.
void setButtonTitle(platform::ui::Button* button, const QString& title)
{
    button->setText(title);
    button->setAccessibleName(QString(title).replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

// The level ring with the listening button in its middle. The ring is 260 points across where the window
// has the height for it and shrinks to kLeast on short windows, the button and its title with it, so that
// the controls below never lie over the button and every point of it that is seen takes its clicks.
class ListeningRingArea : public QWidget
{
public:
    static constexpr int kLargest = 260;
    static constexpr int kLeast = 140;

    explicit ListeningRingArea(QWidget* parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    }
    void hold(QWidget* ring, QWidget* button)
    {
        ring_ = ring;
        button_ = button;
        place();
    }
    QSize sizeHint() const override { return {kLargest, kLargest}; }
    QSize minimumSizeHint() const override { return {kLeast, kLeast}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        place();
    }

private:
    void place()
    {
        if (!ring_ || !button_)
            return;
        const int side = std::clamp(std::min(width(), height()), kLeast, kLargest);
        const QPoint centre = rect().center();
        ring_->setGeometry(QRect(0, 0, side, side).translated(centre - QRect(0, 0, side, side).center()));
        // The button keeps the ring's proportion (200 in 260) and its title the button's (24 px in 200).
        const int inner = side * 200 / kLargest;
        button_->setGeometry(
            QRect(0, 0, inner, inner).translated(centre - QRect(0, 0, inner, inner).center()));
        setPixelSize(button_, std::max(15, inner * 24 / 200), true);
    }

    QWidget* ring_ = nullptr;
    QWidget* button_ = nullptr;
};

} // namespace

SpyViewController::SpyViewController(OVAudioEngine& engine, const platform::services::AppServices& services,
                                     QWidget* parent)
    : platform::ui::Screen(parent), engine_(engine), services_(services)
{
    buildViews();
    timer_ = new QTimer(this);
    timer_->setInterval(kDisplayTickMs);
    connect(timer_, &QTimer::timeout, this, &SpyViewController::tick);

    // The list is one screen for the life of the app; the two notices are this screen's own.
    addSegue(StoryboardIds::kListSegue, platform::ui::Segue::Kind::Present, [] {
        return platform::ui::Storyboard::shared(StoryboardIds::kMainStoryboard, StoryboardIds::kListScreen);
    });
    addSegue(StoryboardIds::kNoHeadphonesSegue, platform::ui::Segue::Kind::Present, [this] {
        if (!noHeadphones_)
            noHeadphones_ = new NoHeadphonesViewController(this);
        return noHeadphones_.data();
    });
    addSegue(StoryboardIds::kNoMicrophoneSegue, platform::ui::Segue::Kind::Present, [this] {
        if (!noMicrophone_)
            noMicrophone_ = new NoMicViewController(this);
        return noMicrophone_.data();
    });
}

SpyViewController::~SpyViewController() = default;

void SpyViewController::buildViews()
{
    setBackgroundColor(kBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 12);
    column->setSpacing(8);

    // Top bar: the side menu, the app's name, the recordings list.
    auto* top = new QHBoxLayout;
    menuButton = glyphButton(imagePath("menu"), appText(QStringLiteral("Menu")), this);
    listButton = glyphButton(imagePath("list"), appText(QStringLiteral("Recordings")), this);
    auto* name = new QLabel(QStringLiteral("Aurivander"), this);
    name->setAlignment(Qt::AlignCenter);
    setPixelSize(name, 20, true);
    name->setStyleSheet(QStringLiteral("color: white;"));
    top->addWidget(menuButton);
    top->addWidget(name, 1);
    top->addWidget(listButton);
    column->addLayout(top);

    // The listening button inside the level ring, as large as the height left over allows.
    auto* ringArea = new ListeningRingArea(this);
    monitorView = new MonitorView(ringArea);
    spyButton = new CircleButton(QString(), ringArea);
    ringArea->hold(monitorView, spyButton);
    column->addWidget(ringArea, 1);

    // Recording: shown only while listening; the space stays so nothing jumps.
    auto* recordSlot = new QWidget(this);
    recordSlot->setFixedHeight(88);
    auto* recordSlotLayout = new QHBoxLayout(recordSlot);
    recordSlotLayout->setContentsMargins(0, 0, 0, 0);
    recordView = new platform::ui::View(recordSlot);
    recordView->setFixedSize(220, 88);
    recordView->layer().cornerRadius = 12.0;
    recordView->layer().borderWidth = 1.0;
    auto* recordLayout = new QHBoxLayout(recordView);
    recordLayout->setContentsMargins(12, 10, 18, 10);
    recordLayout->setSpacing(16);
    recordButton = new CircleButton(QString(), recordView);
    recordButton->setFixedSize(68, 68);
    setPixelSize(recordButton, 17, true);
    recordLabel = new QLabel(recordView);
    setPixelSize(recordLabel, 26, true);
    recordLabel->setStyleSheet(QStringLiteral("color: white;"));
    // Read as the time it shows ("00:04"); what it is is its description.
    recordLabel->setAccessibleDescription(appText(QStringLiteral("Recording time")));
    // The time keeps its room while hidden: its appearing must not move REC from under the pointer.
    QSizePolicy keepsRoom = recordLabel->sizePolicy();
    keepsRoom.setRetainSizeWhenHidden(true);
    recordLabel->setSizePolicy(keepsRoom);
    recordLayout->addWidget(recordButton);
    recordLayout->addWidget(recordLabel, 1);
    recordSlotLayout->addStretch(1);
    recordSlotLayout->addWidget(recordView);
    recordSlotLayout->addStretch(1);
    column->addWidget(recordSlot);

    // The panels' toggles (equaliser, spaces) and the switches.
    panelBar = new QWidget(this);
    panelBarLayout = new QHBoxLayout(panelBar);
    panelBarLayout->setContentsMargins(0, 0, 0, 0);
    panelBarLayout->setSpacing(12);
    column->addWidget(panelBar);
    buildPanels(column);

    // The gains: one slider per ear, the lock and the reset beside them.
    settingsBox = new platform::ui::View(this);
    settingsBox->layer().borderWidth = 1.0;
    settingsBox->layer().cornerRadius = 10.0;
    auto* settings = new QHBoxLayout(settingsBox);
    settings->setContentsMargins(14, 12, 12, 12);
    settings->setSpacing(12);
    auto* sliders = new QVBoxLayout;
    sliders->setSpacing(4);
    auto makeSlider = [this, sliders](const QString& accessibleName) {
        sliders->addSpacing(24); // the caption rides above the thumb
        auto* slider = new OVBasePackage::ThumbTextSlider(settingsBox);
        slider->setRange(0.0, kGainSliderMaximum);
        slider->setAccessibleName(accessibleName);
        slider->setMinimumTrackTintColor(kBlue);
        // Keys step through the gains the thumb shows, never faster than a drag and never to the top at once.
        slider->setKeyStepper(
            [slider](double position, int steps) {
                const double maximum = slider->maximumValue();
                return GainModel::position(GainModel::steppedGain(GainModel::gain(position, maximum), steps),
                                           maximum);
            },
            GainModel::kPageKeySteps);
        // Every other input (drag, click, wheel, a reader) lands on a gain the thumb can show, and a reader
        // raises the gain by at most a Page key's steps a call.
        slider->setSnapper([slider](double position) {
            return GainModel::snappedPosition(position, slider->maximumValue());
        });
        slider->setReaderRaiseLimit(GainModel::kReaderRaiseSteps);
        // A reader hears the gain the thumb shows, not the position.
        slider->setShownNumber(
            [slider](double position) { return GainModel::gain(position, slider->maximumValue()); },
            [slider](double gain) { return GainModel::position(gain, slider->maximumValue()); });
        sliders->addWidget(slider);
        return slider;
    };
    leftGainSlider = makeSlider(appText(QStringLiteral("Left gain")));
    rightGainSlider = makeSlider(appText(QStringLiteral("Right gain")));
    auto* gainButtons = new QVBoxLayout;
    gainButtons->setSpacing(10);
    lockButton = new platform::ui::Button(QString(), settingsBox);
    lockButton->setFixedSize(48, 40);
    lockButton->layer().cornerRadius = 6.0;
    resetGainButton = new platform::ui::Button(appText(QStringLiteral("RESET")), settingsBox);
    resetGainButton->setFixedSize(48, 40);
    resetGainButton->layer().cornerRadius = 6.0;
    setPixelSize(resetGainButton, 11, true);
    resetGainButton->setAccessibleName(appText(QStringLiteral("Reset gains")));
    gainButtons->addWidget(lockButton);
    gainButtons->addWidget(resetGainButton);
    settings->addLayout(sliders, 1);
    settings->addLayout(gainButtons);
    column->addWidget(settingsBox);

    connect(spyButton, &QPushButton::clicked, this, &SpyViewController::spyButtonTapped);
    connect(recordButton, &QPushButton::clicked, this, &SpyViewController::recordButtonTapped);
    connect(lockButton, &QPushButton::clicked, this, &SpyViewController::lockGainTapped);
    connect(resetGainButton, &QPushButton::clicked, this, &SpyViewController::resetGainTapped);
    connect(menuButton, &QPushButton::clicked, this, &SpyViewController::menuTapped);
    connect(listButton, &QPushButton::clicked, this, &SpyViewController::listTapped);
    for (auto* slider : {leftGainSlider, rightGainSlider})
        connect(slider, &platform::ui::Slider::valueChanged, this, [this, slider] { gainChanged(slider); });

    // Over the content: the backdrop, the panels, and over them the toggles and the switches, lit and
    // clickable while a panel is open: one click on the other toggle switches panels, and the spaces hint is
    // read beside the switch it speaks of.
    const std::initializer_list<QWidget*> layers{closeBackground, eqView, spacesView, panelBar, switchBar};
    for (QWidget* layer : layers)
        layer->raise();
}

// ---------------------------------------------------------------------------------------------------------
// Loading and appearing

void SpyViewController::viewDidLoad()
{
    platform::ui::Screen::viewDidLoad();

    settingsBox->layer().borderColor = kDarkGrey;
    QColor recordBorder(Qt::white);
    recordBorder.setAlphaF(0.8f);
    recordView->layer().borderColor = recordBorder;
    for (auto* button : {lockButton, resetGainButton}) {
        button->layer().borderWidth = 1.0;
        button->layer().borderColor = kGrey;
    }
    platform::ui::setAlpha(monitorView, 0.5);

    setSpyModeActive(false);
    showRecordingStopped();
    showListeningStopped();
    updateInputLabel();

    panels_->setUp();
    spacesNotActiveView->raise(); // over the pages just embedded

    QPointer<SpyViewController> self(this);
    engine_.subscribe(AudioEngineEvent::routingChanged, QStringLiteral("spy"), [self] {
        if (!self)
            return;
        self->updateInputLabel();
        self->wakeDisplay();
    });

    restoreGains();
    startEngine();
}

const std::vector<AudioEngineFilter>& SpyViewController::eqFilterSet() const
{
    return panels_->equaliser.eqFilterSet;
}

void SpyViewController::updateInputLabel()
{
    panels_->spaces.updateInputLabel();
}

void SpyViewController::buildPanels(QVBoxLayout* column)
{
    const auto toggle = [this](QWidget* parent) {
        auto* button = new platform::ui::Button(QString(), parent);
        button->setFixedHeight(40);
        button->layer().cornerRadius = 8.0;
        button->layer().borderWidth = 1.0;
        button->layer().borderColor = kGrey;
        setPixelSize(button, 15, true);
        return button;
    };
    toggleEQButton = toggle(panelBar);
    toggleSpacesButton = toggle(panelBar);
    // Half the row each, whatever the title ("Show …" or "Hide …"): a toggle never moves under the pointer.
    // Each is at least as wide as the longest of its titles, which keeps the window from cutting them.
    const auto widestTitle = [](const platform::ui::Button* button,
                                std::initializer_list<const char*> titles) {
        int widest = 0;
        for (const char* title : titles)
            widest = std::max(widest,
                              button->fontMetrics().horizontalAdvance(appText(QString::fromLatin1(title))));
        return widest + 24; // the frame and a little air on both sides
    };
    toggleEQButton->setMinimumWidth(widestTitle(toggleEQButton, {"Show Equalizer", "Hide Equalizer"}));
    toggleSpacesButton->setMinimumWidth(widestTitle(toggleSpacesButton, {"Show Spaces", "Hide Spaces"}));
    for (auto* button : {toggleEQButton, toggleSpacesButton}) {
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        panelBarLayout->addWidget(button, 1);
    }

    switchBar = new QWidget(this);
    auto* switches = new QHBoxLayout(switchBar);
    switches->setContentsMargins(0, 0, 0, 0);
    // Three labelled boxes share the narrowest window's width: small type and tight gaps keep each whole.
    switches->setSpacing(8);
    const auto makeSwitch = [this, switches](const QString& title, const QString& name) {
        auto* box = new QCheckBox(title, switchBar);
        // On is a filled blue box, off an empty one: clear on the dark screen.
        box->setStyleSheet(
            QStringLiteral("QCheckBox { color: white; font-size: 13px; spacing: 5px; }"
                           "QCheckBox::indicator { width: 18px; height: 18px; border: 2px solid #8E8E93; "
                           "border-radius: 5px; }"
                           "QCheckBox::indicator:checked { background: #3176B8; border-color: #FFFFFF; }"
                           "QCheckBox:focus { text-decoration: underline; }"));
        box->setAccessibleName(name);
        switches->addWidget(box);
        return box;
    };
    voiceSwitch =
        makeSwitch(appText(QStringLiteral("Voice filter")), appText(QStringLiteral("Voice filter")));
    recModeSwitch =
        makeSwitch(appText(QStringLiteral("Device mic")), appText(QStringLiteral("Device microphone")));
    spacesActivationSwitch = makeSwitch(appText(QStringLiteral("Spaces")), appText(QStringLiteral("Spaces")));
    switches->addStretch(1);
    inputButton = new platform::ui::Button(QString(), this);
    inputLabel = new QLabel(this);
    inputLabel->setStyleSheet(QStringLiteral("color: white;"));
    inputButton->hide();
    inputLabel->hide();
    column->addWidget(switchBar);
    // Three lines' room (the break-up notice at the narrowest window), kept also while it is empty: a longer
    // text ends in "…" (the whole text is its tool tip and its accessible description) and never moves the
    // controls below.
    auto* line = new platform::ui::ElidedLabel(this);
    line->setMaxLines(3);
    setPixelSize(line, 12);
    line->setFixedHeight(3 * line->fontMetrics().lineSpacing());
    line->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    soundLine = line;
    column->addWidget(soundLine);

    // Over the content: the backdrop, then the two panels (laid out by layoutPanels()).
    closeBackground = new platform::ui::View(this);
    closeBackground->setBackgroundColor(QColor(0, 0, 0, 140));
    closeBackground->setAccessibleName(appText(QStringLiteral("Close panel")));
    eqView = new platform::ui::View(this);
    // The editor scrolls where the window is too short for it, rather than squeezing its band sliders.
    eqScroll_ = new QScrollArea(eqView);
    eqScroll_->setFrameShape(QFrame::NoFrame);
    eqScroll_->setWidgetResizable(true);
    eqScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No Tab stop of its own (it would show nothing): Tab to a control inside scrolls it into view.
    eqScroll_->setFocusPolicy(Qt::NoFocus);
    eqScroll_->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:vertical { width: 6px; background: transparent; margin: 6px 0; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 110); border-radius: 3px; "
        "min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    customEQView = new OVBasePackage::OVCustomEffectView;
    eqScroll_->setWidget(customEQView);
    auto* eqPin = new QVBoxLayout(eqView);
    eqPin->setContentsMargins(0, 0, 0, 0);
    eqPin->addWidget(eqScroll_);
    spacesView = new platform::ui::View(this);
    spacesNotActiveView = new QLabel(
        appText(QStringLiteral("Spaces are off: choose a strength or switch them on")), spacesView);
    spacesNotActiveView->setAlignment(Qt::AlignCenter);
    spacesNotActiveView->setWordWrap(true);
    spacesNotActiveView->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: rgba(49, 118, 184, 230); border-radius: 8px; "
                       "padding: 6px; font-size: 13px; }"));
    spacesNotActiveView->setAttribute(Qt::WA_TransparentForMouseEvents);

    MainScreenPanels::Outlets outlets;
    outlets.eqView = eqView;
    outlets.customEQView = customEQView;
    outlets.spacesView = spacesView;
    outlets.toggleEQButton = toggleEQButton;
    outlets.toggleSpacesButton = toggleSpacesButton;
    outlets.closeBackground = closeBackground;
    outlets.spaces = {spacesNotActiveView, spacesActivationSwitch, recModeSwitch, voiceSwitch, inputButton,
                      inputLabel};
    panels_ = new MainScreenPanels(*this, engine_, outlets, this);
    panelBar->installEventFilter(this);
    customEQView->installEventFilter(this);
    layoutPanels();
}

void SpyViewController::layoutPanels()
{
    if (!closeBackground)
        return;
    closeBackground->setGeometry(rect());
    // The panels open upwards from just above their toggles, which stay uncovered (as do the switches below
    // them). The equaliser takes the height its editor asks for (more when zoomed) as far as there is room.
    const int margin = 8;
    const int bottom = panelBar->geometry().top() - margin;
    const int room = std::max(0, bottom - margin);
    // Zoom where the zoomed editor fits; a window made too short for it leaves zoom.
    customEQView->setAvailableHeight(room);
    if (panels_->equaliser.isZoomed && !customEQView->zoomFits()) {
        panels_->equaliser.isZoomed = false;
        customEQView->setZoomed(false);
    }
    // Below its least height the editor scrolls inside the panel. The scroll area sizes the editor on its own
    // events only: a least height that changed (the drawer opening) is applied here.
    const int eqHeight = std::min(room, customEQView->preferredHeight());
    eqView->setGeometry(margin, bottom - eqHeight, width() - 2 * margin, eqHeight);
    const int editorHeight =
        std::max(eqScroll_->viewport()->height(), customEQView->minimumSizeHint().height());
    if (customEQView->height() != editorHeight) {
        customEQView->resize(eqScroll_->viewport()->width(), editorHeight);
        // The editor grew or shrank with its drawer: an opening drawer is kept in view.
        if (!customEQView->drawerBottomConstraintActive())
            eqScroll_->ensureWidgetVisible(customEQView->drawer, 0, 0);
    }
    const int spacesHeight = std::min(room, 320);
    spacesView->setGeometry(margin, bottom - spacesHeight, width() - 2 * margin, spacesHeight);
    // The hint lies over the top of the first page, leaving the strength buttons free.
    spacesNotActiveView->setGeometry(40, 54, spacesView->width() - 80, 48);
    spacesNotActiveView->raise();
}

void SpyViewController::resizeEvent(QResizeEvent* event)
{
    platform::ui::Screen::resizeEvent(event);
    layoutPanels();
}

bool SpyViewController::eventFilter(QObject* watched, QEvent* event)
{
    // The toggles moved (the column was laid out again), or the editor asks for another height (zoom).
    const bool toggleMoved =
        watched == panelBar && (event->type() == QEvent::Move || event->type() == QEvent::Resize);
    if (toggleMoved || (watched == customEQView && event->type() == QEvent::LayoutRequest))
        layoutPanels();
    return platform::ui::Screen::eventFilter(watched, event);
}

void SpyViewController::restoreGains()
{
    // A stored gain that is not a number or lies outside 0–200 is refused (the default is used), and one
    // between two shown numbers is taken as the nearer: the booster never gets a gain no thumb shows.
    const double left = GainModel::sanitizedGain(Config::lastUsedLeftGain());
    const double right = GainModel::sanitizedGain(Config::lastUsedRightGain());
    Console::print({QStringLiteral("Last used gains: "), formatNumber(left), formatNumber(right)});
    leftGainSlider->setValue(GainModel::position(left, leftGainSlider->maximumValue()));
    rightGainSlider->setValue(GainModel::position(right, rightGainSlider->maximumValue()));
    Console::print({QStringLiteral("Last used gains: "), formatNumber(leftGainSlider->value()),
                    formatNumber(rightGainSlider->value())});
    lockGain = platform::dsp::exactlyEqual(leftGainSlider->value(), rightGainSlider->value());
    updateLockState();
}

void SpyViewController::startEngine()
{
    Console::print(QStringLiteral("Starting engine"));
    engine_.setupSession();
    engine_.setupAudioGraph();
    Console::print(QStringLiteral("Engine started"));
}

void SpyViewController::viewDidAppear(bool animated)
{
    platform::ui::Screen::viewDidAppear(animated);
    panels_->hostDidAppear();
    if (initialSetupDone)
        return;
    initialSetupDone = true;
    askForPermission();
}

void SpyViewController::askForPermission()
{
    QPointer<SpyViewController> self(this);
    platform::services::required(services_.recordPermission, "record permission")
        .request([self](bool granted) {
            // The answer is handled on a later turn of the main queue, however the service answers.
            platform::MainQueue::post(self, [self, granted] {
                if (self)
                    self->permissionAnswered(granted);
            });
        });
}

void SpyViewController::permissionAnswered(bool granted)
{
    if (!granted) {
        performSegue(StoryboardIds::kNoMicrophoneSegue, this);
        return;
    }
    if (permissionGranted_)
        return;
    permissionGranted_ = true;
    platform::services::required(services_.notifications, "notifications").requestAuthorization({});
    applyGains();
    panels_->spaces.voiceSwitchChanged(); // the voice switch's state, applied
    wakeDisplay();
    QPointer<SpyViewController> self(this);
    // After each event the display looks once (a conversion that found no room says so at rest too), and
    // goes on ticking while something moves.
    const auto on = [this, self](AudioEngineEvent event, std::function<void(SpyViewController&)> handler) {
        engine_.subscribe(event, QStringLiteral("spy"), [self, handler] {
            if (!self)
                return;
            handler(*self);
            self->wakeDisplay();
        });
    };
    // Listening started or stopped elsewhere (a route change, a lost device) is followed; the echo of this
    // screen's own start or stop is not.
    on(AudioEngineEvent::startEngine, [](SpyViewController& s) {
        if (s.ownStartsPending_ > 0)
            --s.ownStartsPending_;
        else
            s.setSpyModeActive(true);
    });
    on(AudioEngineEvent::stopEngine, [](SpyViewController& s) {
        if (s.ownStopsPending_ > 0)
            --s.ownStopsPending_;
        else
            s.setSpyModeActive(false);
    });
    on(AudioEngineEvent::startRecording, [](SpyViewController& s) { s.showRecordingStarted(); });
    on(AudioEngineEvent::stopRecording, [](SpyViewController& s) { s.showRecordingStopped(); });
    on(AudioEngineEvent::conversionCompleted, [](SpyViewController&) {});
}

void SpyViewController::prepare(platform::ui::Segue& segue)
{
    platform::ui::Screen::prepare(segue);
    QPointer<SpyViewController> self(this);
    if (segue.identifier == StoryboardIds::kNoHeadphonesSegue) {
        auto* notice = qobject_cast<NoHeadphonesViewController*>(segue.destination);
        if (!notice)
            return;
        notice->ignoreBlock = [self] {
            if (!self)
                return;
            // The user chose the speaker: losing headphones later must not stop this session.
            self->engine_.listenWithoutHeadphones = true;
            self->setSpyModeActive(true);
        };
        notice->cancelBlock = [self] {
            if (self)
                Console::print(QStringLiteral("Canceled spying on %1(0x%2)")
                                   .arg(QString::fromLatin1(self->metaObject()->className()))
                                   .arg(reinterpret_cast<quintptr>(self.data()), 0, 16));
        };
    } else if (segue.identifier == StoryboardIds::kNoMicrophoneSegue) {
        auto* notice = qobject_cast<NoMicViewController*>(segue.destination);
        if (!notice)
            return;
        notice->tryAgainBlock = [self] {
            if (!self)
                return;
            // A microphone plugged in since the first try: the graph may now be built too.
            if (!self->engine_.isLoaded)
                self->startEngine();
            self->askForPermission();
        };
    }
}

// ---------------------------------------------------------------------------------------------------------
// Listening

void SpyViewController::toggleListening()
{
    if (startPending_) {
        setSpyModeActive(false); // still starting: the press stops it, and the start is not taken up
    } else if (isSpyModeActive_) {
        ScreenLaunchers::askForReviewOrPromote(
            *this, platform::services::required(services_.storeReview, "store review"));
        setSpyModeActive(false);
    } else if (engine_.headphonesConnected()) {
        engine_.listenWithoutHeadphones = false;
        setSpyModeActive(true);
    } else {
        performSegue(StoryboardIds::kNoHeadphonesSegue, this);
    }
}

void SpyViewController::startWhenSetUp()
{
    startPending_ = true;
    showListeningStarting();
    wakeDisplay();
    if (!engine_.isSettingUp())
        engine_.setupSession();
    // A set-up already under way (the one at load, or an earlier press) answers this press too, once.
    engine_.setupAudioGraph([self = QPointer<SpyViewController>(this)](bool loaded) {
        if (self)
            self->setUpAnswered(loaded);
    });
}

void SpyViewController::setUpAnswered(bool loaded)
{
    if (!startPending_)
        return; // stopped while it started: the graph stays at rest
    startPending_ = false;
    if (loaded) {
        setSpyModeActive(true);
        return;
    }
    showListeningStopped();
    wakeDisplay();
    if (engine_.microphoneMissing()) {
        // Nothing to listen to: what the app plays (a monitor of an output) is never taken as a microphone.
        performSegue(StoryboardIds::kNoMicrophoneSegue, this);
        return;
    }
    const QString reason = engine_.setUpError();
    showAlert(
        appText(QStringLiteral("Cannot Start Listening")),
        (reason.isEmpty()
             ? appText(QStringLiteral("The audio device could not be started."))
             : appText(QStringLiteral("The audio device could not be started: %1.")).arg(reason)) +
            QLatin1Char(' ') +
            appText(QStringLiteral("Check that a microphone and headphones are connected and that no other "
                                   "program holds them, then try again.")));
}

void SpyViewController::setSpyModeActive(bool active)
{
    if (active && !engine_.isListening() && !engine_.isLoaded) {
        startWhenSetUp(); // nothing would play yet: the screen does not pretend to listen
        return;
    }
    startPending_ = false;
    isSpyModeActive_ = active;
    if (active) {
        if (!engine_.isListening()) {
            if (permissionGranted_) // subscribed: the echo will come here
                ++ownStartsPending_;
            engine_.startListening(true);
            panels_->equaliser.applyEQ();
        }
        showListeningStarted();
        wakeDisplay();
        return;
    }
    if (engine_.recorder && engine_.recorder->isRecording())
        stopRecording([] {});
    if (engine_.isListening()) {
        Console::print(QStringLiteral("Stop Spying"));
        if (engine_.tracker)
            engine_.tracker->stop();
        if (permissionGranted_)
            ++ownStopsPending_;
        engine_.stopListening(true);
    }
    showListeningStopped();
}

// ---------------------------------------------------------------------------------------------------------
// Recording

QString SpyViewController::uniqueFileName(const QString& base, int index, const QString& fileExtension)
{
    return engine_.uniqueFileName(base, index, fileExtension);
}

void SpyViewController::stopRecording(std::function<void()> completion)
{
    // The recording ends at the click; its name is found off the main thread (the disk may stall).
    engine_.finishRecording(std::move(completion));
}

void SpyViewController::toggleRecording()
{
    auto& recorder = engine_.recorder;
    if (recorder && recorder->isRecording()) {
        stopRecording([] {});
        return;
    }
    if (!isSpyModeActive_ || !recorder)
        return;
    engine_.beginRecording([screen = QPointer<SpyViewController>(this)](bool started, const QString& reason) {
        if (!screen)
            return;
        if (started) {
            screen->engine_.notifySubscribers(AudioEngineEvent::startRecording);
            return;
        }
        // Nothing is being recorded: no startRecording (the button stays REC), and the user learns why.
        Console::print({QStringLiteral("Recording failed:"), reason});
        screen->showAlert(
            appText(QStringLiteral("Recording Failed")),
            appText(QStringLiteral("The recording could not be started: %1. Check that the disk "
                                   "that holds your recordings is there and has free space, "
                                   "then try again."))
                .arg(reason));
    });
}

// ---------------------------------------------------------------------------------------------------------
// Gains

void SpyViewController::applyGains()
{
    const struct
    {
        OVBasePackage::ThumbTextSlider* slider;
        double* engineGain;
        bool left;
        QString side;
    } sides[] = {
        {leftGainSlider, &engine_.leftVolumeGain, true, appText(QStringLiteral("Left"))},
        {rightGainSlider, &engine_.rightVolumeGain, false, appText(QStringLiteral("Right"))},
    };
    for (const auto& side : sides) {
        // The shown number exactly, not the position's gain a rounding away from it.
        const double g =
            GainModel::snappedGain(GainModel::gain(side.slider->value(), side.slider->maximumValue()));
        *side.engineGain = g;
        if (engine_.booster) {
            if (side.left)
                engine_.booster->setLeftGain(static_cast<float>(g));
            else
                engine_.booster->setRightGain(static_cast<float>(g));
        }
        side.slider->thumbTextLabel()->setText(GainModel::caption(side.side, g));
        side.slider->setAccessibleValueText(GainModel::gainText(g));
    }
}

void SpyViewController::gainChanged(OVBasePackage::ThumbTextSlider* sender)
{
    // The linked thumb keeps its distance and lands on a gain it can show, as the moved one did.
    auto setSnapped = [](platform::ui::Slider* slider, double target) {
        const double maximum = slider->maximumValue();
        slider->setValue(GainModel::snappedPosition(std::clamp(target, 0.0, maximum), maximum));
    };
    if (lockGain && sender == leftGainSlider) {
        setSnapped(rightGainSlider, leftGainSlider->value() + lockGainOffset);
        setSnapped(leftGainSlider, rightGainSlider->value() - lockGainOffset);
    } else if (lockGain) {
        setSnapped(leftGainSlider, rightGainSlider->value() - lockGainOffset);
        setSnapped(rightGainSlider, leftGainSlider->value() + lockGainOffset);
    }
    applyGains();
    Console::print({QStringLiteral("Gain changed: "), formatNumber(engine_.leftVolumeGain),
                    formatNumber(engine_.rightVolumeGain)});
    auto& defaults = platform::UserDefaults::standard();
    defaults.setDouble(QStringLiteral("LastUsedLeftGain"), engine_.leftVolumeGain);
    defaults.setDouble(QStringLiteral("LastUsedRightGain"), engine_.rightVolumeGain);
}

void SpyViewController::lockGainTapped()
{
    lockGain = !lockGain;
    updateLockState();
}

void SpyViewController::updateLockState()
{
    if (lockGain) {
        lockGainOffset = rightGainSlider->value() - leftGainSlider->value();
        lockButton->setImage(platform::ui::Icons::image(imagePath("link"), QSizeF(26, 26), Qt::white));
        lockButton->setAccessibleName(appText(QStringLiteral("Unlock gains")));
    } else {
        lockGainOffset = 0.0;
        lockButton->setImage(platform::ui::Icons::image(imagePath("unlink"), QSizeF(26, 26), Qt::white));
        lockButton->setAccessibleName(appText(QStringLiteral("Lock gains")));
    }
    applyGains();
}

void SpyViewController::resetGain()
{
    lockGainOffset = 0.0;
    rightGainSlider->setValue(leftGainSlider->value());
    applyGains();
}

// ---------------------------------------------------------------------------------------------------------
// Display

void SpyViewController::wakeDisplay()
{
    if (permissionGranted_)
        tick();
}

void SpyViewController::tick()
{
    const double amplitude = engine_.tracker ? engine_.tracker->amplitude() : 0.0;
    platform::ui::setAlpha(monitorView, std::min(1.0, amplitude * 10.0 + 0.05));
    updateRecordLabel();
    updateSoundLine();
    showRecordingProblem();
    if (const QString notice = engine_.takeRateChangeNotice(); !notice.isEmpty())
        showAlert(appText(QStringLiteral("Sample Rate Changed")), notice);
    // Trouble with the sound system is said once, whatever reached the screen first: the device's own notice
    // or the route change that the same loss caused. One alert at a time: a newer problem replaces the one
    // shown, and the alert goes by itself once the engine no longer has the problem (sound flows again).
    QString problem = engine_.deviceProblem();
    if (problem.isEmpty() && engine_.deviceUnanswered())
        problem =
            startPending_
                ? appText(QStringLiteral("The sound system does not answer, so listening has not started "
                                         "yet. It starts as soon as the audio server answers; press the "
                                         "button to stop waiting."))
                : appText(QStringLiteral("The sound system does not answer. Listening is off; if the "
                                         "audio server does not come back, restart it or Aurivander."));
    if (problem != shownDeviceProblem_) {
        shownDeviceProblem_ = problem;
        if (deviceProblemAlert_)
            deviceProblemAlert_->withdraw();
        if (!problem.isEmpty())
            deviceProblemAlert_ =
                OVBasePackage::showAlert(*this, appText(QStringLiteral("Sound Problem")), problem);
    }
    // At rest nothing on the display moves (no level, no time, no sound to break up): the timer rests until
    // listening, a recording or an event of the engine wakes it.
    // A device still running down or not answered yet is looked at too: whether it answers is said.
    const bool moves = isSpyModeActive_ || startPending_ || engine_.deviceSettling() ||
                       (engine_.recorder && engine_.recorder->isRecording()) || engine_.conversionsRunning();
    if (!permissionGranted_ || moves == timer_->isActive())
        return;
    if (moves)
        timer_->start();
    else
        timer_->stop();
}

void SpyViewController::updateSoundLine()
{
    // The input's name as the (hidden) input label holds it, and the latency the device runs with now;
    // once the sound broke up and the buffer grew, the notice says so until it shrinks back.
    const double latency = engine_.latencySeconds();
    const QString notice = engine_.soundNotice();
    // The notice speaks of listening: it goes when listening stops.
    const bool noticeShown = !notice.isEmpty() && isSpyModeActive_;
    QString text;
    if (noticeShown)
        text = notice;
    else if (latency > 0.0)
        text = appText(QStringLiteral("%1 · latency %2 ms"))
                   .arg(inputLabel->accessibleName())
                   .arg(std::lround(latency * 1000.0));
    if (text == soundLine->text())
        return;
    soundLine->setText(text);
    soundLine->setAccessibleName(text);
    soundLine->setAccessibleDescription(text);
    soundLine->setToolTip(text);
    soundLine->setStyleSheet(noticeShown ? QStringLiteral("color: #FFD60A;")
                                         : QStringLiteral("color: #AEAEB2;"));
}

void SpyViewController::showRecordingProblem()
{
    QString detail;
    switch (engine_.takeRecordingProblem(detail)) {
    case OVAudioEngine::RecordingProblem::none:
        return;
    case OVAudioEngine::RecordingProblem::notEnoughSpace:
        showAlert(
            appText(QStringLiteral("Not Enough Space")),
            appText(QStringLiteral("The disk has no room left for your recordings, so recording stopped. "
                                   "Everything recorded is kept: a recording that could not be converted "
                                   "yet is listed as waiting and is converted the next time Aurivander "
                                   "starts. Free some space, for example by deleting recordings you no "
                                   "longer need, before you record again.")));
        return;
    case OVAudioEngine::RecordingProblem::diskTooSlow:
        showAlert(
            appText(QStringLiteral("Recording Stopped")),
            appText(QStringLiteral("The disk that holds your recordings stopped taking audio for longer "
                                   "than Aurivander can hold it in memory, so recording stopped. "
                                   "Everything recorded until then is kept; the last %1 seconds were "
                                   "not recorded. Check that disk (a slow, busy or network disk), "
                                   "then record again."))
                .arg(detail));
        return;
    case OVAudioEngine::RecordingProblem::writeFailed:
        showAlert(
            appText(QStringLiteral("Recording Stopped")),
            appText(QStringLiteral("The recording could not be written: %1. What was recorded until then "
                                   "is kept. Check the disk that holds your recordings, then record "
                                   "again."))
                .arg(detail));
        return;
    }
}

void SpyViewController::updateRecordLabel()
{
    const double seconds = engine_.recorder ? engine_.recorder->recordedDuration() : 0.0;
    recordLabel->setText(clockText(seconds));
}

void SpyViewController::showListeningStopped()
{
    spyButton->setAccessibleDescription({});
    setButtonTitle(spyButton, appText(QStringLiteral("START")) + QLatin1Char('\n') +
                                  appText(QStringLiteral("LISTENING")));
    spyButton->layer().background = kGrey;
    // White on the grey reads poorly (3.3:1): the title is black while nothing is heard.
    spyButton->setTitleColor(platform::ui::readableTitleColor(kGrey));
    spyButton->update();
    monitorView->layer().borderColor = kGrey;
    monitorView->update();
    recordView->hide();
    updateSoundLine();
}

void SpyViewController::showListeningStarting()
{
    // Pressing again stops it, as STOP does; the ring waits in grey until sound comes.
    setButtonTitle(spyButton, appText(QStringLiteral("STARTING")) + QLatin1Char('\n') +
                                  appText(QStringLiteral("LISTENING")));
    spyButton->setAccessibleDescription(appText(QStringLiteral("Press to stop starting")));
    spyButton->layer().background = kBlue;
    spyButton->setTitleColor(platform::ui::readableTitleColor(kBlue));
    spyButton->update();
    recordView->hide();
    updateSoundLine();
}

void SpyViewController::showListeningStarted()
{
    spyButton->setAccessibleDescription({});
    setButtonTitle(spyButton, appText(QStringLiteral("STOP")) + QLatin1Char('\n') +
                                  appText(QStringLiteral("LISTENING")));
    spyButton->layer().background = kBlue;
    spyButton->setTitleColor(platform::ui::readableTitleColor(kBlue));
    spyButton->update();
    QColor ring = kBlue;
    ring.setAlphaF(0.5f);
    monitorView->layer().borderColor = ring;
    monitorView->update();
    recordView->show();
    updateSoundLine();
}

void SpyViewController::showRecordingStopped()
{
    setButtonTitle(recordButton, appText(QStringLiteral("REC")));
    recordButton->layer().background = kRed;
    recordButton->update();
    recordLabel->hide();
}

void SpyViewController::showRecordingStarted()
{
    setButtonTitle(recordButton, appText(QStringLiteral("STOP")));
    recordButton->layer().background = kRed;
    recordButton->update();
    recordLabel->show();
}

// ---------------------------------------------------------------------------------------------------------
// Elsewhere

void SpyViewController::menuTapped()
{
    ScreenLaunchers::openMenu(*this);
}

void SpyViewController::listTapped()
{
    performSegue(StoryboardIds::kListSegue, listButton);
}

void SpyViewController::showAlert(const QString& title, const QString& message)
{
    OVBasePackage::showAlert(*this, title, message);
}

} // namespace Aurivander
