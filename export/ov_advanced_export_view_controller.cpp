/*
 * Builds the advanced export screen: a bar with Cancel and Export, a title, a segment that picks
 * video or audio, and one grid page of controls for each. The constructor only builds the widgets
 * and connects each control to one change action. viewDidLoad then sets every text, loads the
 * stored configuration and shows it. Each action writes one field of exportConfiguration and calls
 * updateControls, which sets every control from that configuration. Export and Cancel both save
 * the configuration before calling their handler, and advancedExportScreen gives the one shared
 * instance from the "OVExport" storyboard.
 */
#include "export/ov_advanced_export_view_controller.h"

#include "controls/sliders.h"
#include "export/export_configuration_store.h"
#include "export/segmented_control.h"
#include "platform/core/user_defaults.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/text.h"
#include "platform/ui/view.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace OVBasePackage {

using platform::ui::baseText;
using platform::ui::Button;

namespace {

const QColor kButtonBlue(10, 132, 255);

// The thumb shows one decimal, matching the tenth-second steps: 0.5f becomes "0.5 s".
QString thumbText(float seconds)
{
    return QString::asprintf("%.1f s", static_cast<double>(seconds));
}

// A fade-duration slider from zero to OVExportConfiguration::kMaxFadeSeconds. It gets an
// accessible name of its own because its visible label is a separate QLabel in the row, not part
// of the slider.
ThumbTextSlider* durationSlider(QWidget* parent, const QString& name)
{
    auto* slider = new ThumbTextSlider(parent);
    slider->setRange(0.0, OVExportConfiguration::kMaxFadeSeconds);
    // Every input lands on the tenth of a second the thumb shows; an arrow or a wheel notch is one tenth.
    slider->setLabelSteps(OVExportConfiguration::kFadeStepSeconds, 1, 10);
    slider->setAccessibleName(name);
    slider->setMinimumWidth(160);
    slider->setMinimumHeight(60); // room for the value above the thumb
    return slider;
}

// A check box with no text of its own: the row's QLabel shows its title, so the accessible name is
// the only name the box itself carries.
QCheckBox* toggle(QWidget* parent, const QString& name)
{
    auto* box = new QCheckBox(parent);
    box->setAccessibleName(name);
    return box;
}

// Title-less bar button, since viewDidLoad sets the text later; bold is used for Export and plain
// for Cancel.
Button* barButton(QWidget* parent, bool bold)
{
    auto* button = new Button(QString(), parent);
    button->setTitleColor(kButtonBlue);
    button->setMinimumSize(88, 44);
    QFont font = button->font();
    font.setPixelSize(17);
    font.setBold(bold);
    button->setFont(font);
    return button;
}

} // namespace

OVAdvancedExportViewController::OVAdvancedExportViewController(QWidget* parent) : platform::ui::Screen(parent)
{
    setBackgroundColor(Qt::white);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(12);

    auto* bar = new QHBoxLayout;
    // The bar buttons and the title stay empty here; viewDidLoad gives them their translated
    // texts.
    cancelButton = barButton(this, false);
    exportButton = barButton(this, true);
    titleLabel = new QLabel(this);
    titleLabel->setAlignment(Qt::AlignCenter);
    QFont titleFont = titleLabel->font();
    titleFont.setPixelSize(17);
    titleFont.setBold(true);
    titleLabel->setFont(titleFont);
    titleLabel->setWordWrap(true);
    // The title gets a line of its own: between the two buttons a narrow window would cut it.
    bar->addWidget(cancelButton);
    bar->addStretch(1);
    bar->addWidget(exportButton);
    column->addLayout(bar);
    column->addWidget(titleLabel);

    // Index 0 means video and 1 means audio, both in audioVideoSegmentChanged and in
    // updateControls; the titles come in viewDidLoad.
    audioVideoSegment = new SegmentedControl({QString(), QString()}, this);
    column->addWidget(audioVideoSegment);

    // Creates a page widget into the member passed by reference and returns its grid. Column 1
    // stretches, so the controls take the width the labels leave.
    const auto page = [this](QWidget*& view) {
        view = new QWidget(this);
        auto* grid = new QGridLayout(view);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(10);
        grid->setColumnStretch(1, 1);
        return grid;
    };
    // Creates the row's label in the control's page and writes it into the member passed by
    // reference. It adds the label and the control as a new row below the existing ones, so the
    // order of these calls is the order on screen.
    const auto row = [](QGridLayout* grid, QLabel*& label, QWidget* control) {
        label = new QLabel(control->parentWidget());
        const int r = grid->rowCount();
        grid->addWidget(label, r, 0);
        grid->addWidget(control, r, 1);
    };

    QGridLayout* video = page(videoView);
    // Format titles are fixed, not translated. Index 0 is MP4 and index 1 is MOV, as
    // videoFormatSegmentChanged and updateControls read them.
    videoFormatSegment = new SegmentedControl({QStringLiteral("MP4"), QStringLiteral("MOV")}, videoView);
    videoQualitySegment = new SegmentedControl({QString(), QString()}, videoView);
    video3DBSegment = new SegmentedControl({QString(), QString()}, videoView);
    videoFadeInDuration = durationSlider(videoView, QStringLiteral("Video fade in duration"));
    videoFadeInVideo = toggle(videoView, QStringLiteral("Fade in video"));
    videoFadeInAudio = toggle(videoView, QStringLiteral("Fade in audio of the video"));
    videoFadeOutDuration = durationSlider(videoView, QStringLiteral("Video fade out duration"));
    videoFadeOutVideo = toggle(videoView, QStringLiteral("Fade out video"));
    videoFadeOutAudio = toggle(videoView, QStringLiteral("Fade out audio of the video"));
    row(video, videoFormatLabel, videoFormatSegment);
    row(video, videoQualityLabel, videoQualitySegment);
    row(video, videoDuck3DBLabel, video3DBSegment);
    row(video, videoFadeInDurationLabel, videoFadeInDuration);
    row(video, videoFadeInVideoSwitchLabel, videoFadeInVideo);
    row(video, videoFadeInAudioSwitchLabel, videoFadeInAudio);
    row(video, videoFadeOutDurationLabel, videoFadeOutDuration);
    row(video, videoFadeOutVideoSwitchLabel, videoFadeOutVideo);
    row(video, videoFadeOutAudioSwitchLabel, videoFadeOutAudio);
    column->addWidget(videoView);

    QGridLayout* audio = page(audioView);
    // Title order WAV, M4A, MP3 must agree with both readers. audioFormatSegmentChanged maps index
    // to format explicitly (0 wav, 1 m4a, anything else mp3), while updateControls uses the
    // format's integer value directly as the index.
    audioFormatSegment = new SegmentedControl(
        {QStringLiteral("WAV"), QStringLiteral("M4A"), QStringLiteral("MP3")}, audioView);
    audio3DBSegment = new SegmentedControl({QString(), QString()}, audioView);
    audioFadeInDuration = durationSlider(audioView, QStringLiteral("Audio fade in duration"));
    audioFadeInAudio = toggle(audioView, QStringLiteral("Fade in audio"));
    audioFadeOutDuration = durationSlider(audioView, QStringLiteral("Audio fade out duration"));
    audioFadeOutAudio = toggle(audioView, QStringLiteral("Fade out audio"));
    row(audio, audioFormatLabel, audioFormatSegment);
    row(audio, audioDuck3DBLabel, audio3DBSegment);
    row(audio, audioFadeInDurationLabel, audioFadeInDuration);
    row(audio, audioFadeInAudioSwitchLabel, audioFadeInAudio);
    row(audio, audioFadeOutDurationLabel, audioFadeOutDuration);
    row(audio, audioFadeOutAudioSwitchLabel, audioFadeOutAudio);
    column->addWidget(audioView);
    // Keeps both pages at the top when the window is taller than they are.
    column->addStretch(1);

    using Self = OVAdvancedExportViewController;
    // The action is a pointer to a virtual member, so a subclass that overrides a change action
    // gets the call.
    const auto onSegment = [this](SegmentedControl* control, void (Self::*action)()) {
        connect(control, &SegmentedControl::valueChanged, this, [this, action] { (this->*action)(); });
    };
    onSegment(audioVideoSegment, &Self::audioVideoSegmentChanged);
    onSegment(videoQualitySegment, &Self::videoQualitySegmentChanged);
    onSegment(videoFormatSegment, &Self::videoFormatSegmentChanged);
    onSegment(audioFormatSegment, &Self::audioFormatSegmentChanged);
    onSegment(video3DBSegment, &Self::video3DBSegmentChanged);
    onSegment(audio3DBSegment, &Self::audio3DBSegmentChanged);
    const auto onToggle = [this](QCheckBox* box, void (Self::*action)()) {
        // clicked, unlike toggled, fires only on a user's click, not on setChecked. So
        // updateControls can set the boxes without starting the action again.
        connect(box, &QCheckBox::clicked, this, [this, action] { (this->*action)(); });
    };
    onToggle(audioFadeInAudio, &Self::audioFadeInAudioToggleChanged);
    onToggle(audioFadeOutAudio, &Self::audioFadeOutAudioToggleChanged);
    onToggle(videoFadeInAudio, &Self::videoFadeInAudioToggleChanged);
    onToggle(videoFadeOutAudio, &Self::videoFadeOutAudioToggleChanged);
    onToggle(videoFadeInVideo, &Self::videoFadeInVideoToggleChanged);
    onToggle(videoFadeOutVideo, &Self::videoFadeOutVideoToggleChanged);
    const auto onSlider = [this](ThumbTextSlider* slider, void (Self::*action)()) {
        connect(slider, &ThumbTextSlider::valueChanged, this, [this, action] { (this->*action)(); });
    };
    onSlider(audioFadeInDuration, &Self::audioFadeInDurationChanged);
    onSlider(videoFadeInDuration, &Self::videoFadeInDurationChanged);
    onSlider(audioFadeOutDuration, &Self::audioFadeOutDurationChanged);
    onSlider(videoFadeOutDuration, &Self::videoFadeOutDurationChanged);
    // Both bar buttons route through virtual actions that save the configuration before calling
    // the outside handler.
    connect(exportButton, &Button::clicked, this, [this] { exportTapped(); });
    connect(cancelButton, &Button::clicked, this, [this] { cancelTapped(); });
}

void OVAdvancedExportViewController::viewDidLoad()
{
    titleLabel->setText(baseText(QStringLiteral("Advanced Export Options")));
    cancelButton->setText(baseText(QStringLiteral("Cancel")));
    // Set after the text so the accessible name is the translated title.
    cancelButton->setAccessibleName(cancelButton->text());
    exportButton->setText(baseText(QStringLiteral("Export")));
    exportButton->setAccessibleName(exportButton->text());
    // Translated text plus a colon: "Format" becomes "Format:" in the label.
    const auto label = [](QLabel* l, const char* text) {
        l->setText(baseText(QLatin1String(text)) + QLatin1Char(':'));
    };
    label(videoFormatLabel, "Format");
    label(audioFormatLabel, "Format");
    label(videoQualityLabel, "Quality");
    label(videoDuck3DBLabel, "-3dB");
    label(audioDuck3DBLabel, "-3dB");
    label(videoFadeInDurationLabel, "Fade In Duration");
    label(audioFadeInDurationLabel, "Fade In Duration");
    label(videoFadeOutDurationLabel, "Fade Out Duration");
    label(audioFadeOutDurationLabel, "Fade Out Duration");
    label(videoFadeInVideoSwitchLabel, "Fade In Video");
    label(videoFadeInAudioSwitchLabel, "Fade In Audio");
    label(audioFadeInAudioSwitchLabel, "Fade In Audio");
    label(videoFadeOutVideoSwitchLabel, "Fade Out Video");
    label(videoFadeOutAudioSwitchLabel, "Fade Out Audio");
    label(audioFadeOutAudioSwitchLabel, "Fade Out Audio");
    audioVideoSegment->setTitleForSegment(baseText(QStringLiteral("Export as Video")), 0);
    audioVideoSegment->setTitleForSegment(baseText(QStringLiteral("Export as Audio")), 1);
    videoQualitySegment->setTitleForSegment(baseText(QStringLiteral("Compress")), 0);
    videoQualitySegment->setTitleForSegment(baseText(QStringLiteral("Original")), 1);
    for (SegmentedControl* duck : {video3DBSegment, audio3DBSegment}) {
        duck->setTitleForSegment(baseText(QStringLiteral("Off")), 0);
        duck->setTitleForSegment(baseText(QStringLiteral("On")), 1);
    }
    // The thumb value follows the palette's text colour, so it stays readable if the palette
    // changes.
    for (ThumbTextSlider* slider :
         {videoFadeInDuration, videoFadeOutDuration, audioFadeInDuration, audioFadeOutDuration})
        slider->thumbTextLabel()->setStyleSheet(QStringLiteral("color: palette(window-text);"));
    // Loading must come before updateControls, or the controls would show the default
    // configuration. showExtractAudio is read by the load, so a caller must set it before the view
    // loads.
    loadExportConfiguration();
    updateControls();
    if (!showExtractAudio)
        audioVideoSegment->hide();
}

// Sets every control of both pages from the configuration. Twins that share one field, such as the
// two -3dB segments, the two fade-audio boxes and the two sliders of each fade, therefore always
// show the same value. Only the page matching the mode is visible.
void OVAdvancedExportViewController::updateControls()
{
    const OVExportConfiguration& c = *exportConfiguration;
    const bool audio = c.mode == OVExportMode::audio;
    videoView->setHidden(audio);
    audioView->setHidden(!audio);
    audioVideoSegment->setSelectedSegmentIndex(audio ? 1 : 0);
    videoFormatSegment->setSelectedSegmentIndex(c.videoFormat == OVExportVideoFormat::mp4 ? 0 : 1);
    videoQualitySegment->setSelectedSegmentIndex(c.videoQuality == OVExportVideoQuality::compressed ? 0 : 1);
    audioFormatSegment->setSelectedSegmentIndex(static_cast<int>(c.audioFormat));
    video3DBSegment->setSelectedSegmentIndex(c.duck3DB ? 1 : 0);
    audio3DBSegment->setSelectedSegmentIndex(c.duck3DB ? 1 : 0);
    videoFadeInVideo->setChecked(c.fadeInVideo);
    videoFadeOutVideo->setChecked(c.fadeOutVideo);
    videoFadeInAudio->setChecked(c.fadeInAudio);
    audioFadeInAudio->setChecked(c.fadeInAudio);
    videoFadeOutAudio->setChecked(c.fadeOutAudio);
    audioFadeOutAudio->setChecked(c.fadeOutAudio);
    // The thumb text is made from the stored duration, not the slider's raw value, so it shows
    // what will be exported.
    for (ThumbTextSlider* slider : {videoFadeInDuration, audioFadeInDuration}) {
        slider->setValue(static_cast<double>(c.fadeInDuration));
        slider->thumbTextLabel()->setText(thumbText(c.fadeInDuration));
    }
    for (ThumbTextSlider* slider : {videoFadeOutDuration, audioFadeOutDuration}) {
        slider->setValue(static_cast<double>(c.fadeOutDuration));
        slider->thumbTextLabel()->setText(thumbText(c.fadeOutDuration));
    }
}

void OVAdvancedExportViewController::audioVideoSegmentChanged()
{
    exportConfiguration->mode =
        audioVideoSegment->selectedSegmentIndex() == 0 ? OVExportMode::video : OVExportMode::audio;
    updateControls();
}

void OVAdvancedExportViewController::videoQualitySegmentChanged()
{
    exportConfiguration->videoQuality = videoQualitySegment->selectedSegmentIndex() == 0
                                            ? OVExportVideoQuality::compressed
                                            : OVExportVideoQuality::original;
    updateControls();
}

void OVAdvancedExportViewController::videoFormatSegmentChanged()
{
    exportConfiguration->videoFormat =
        videoFormatSegment->selectedSegmentIndex() == 0 ? OVExportVideoFormat::mp4 : OVExportVideoFormat::mov;
    updateControls();
}

void OVAdvancedExportViewController::audioFormatSegmentChanged()
{
    const int index = audioFormatSegment->selectedSegmentIndex();
    exportConfiguration->audioFormat = index == 0   ? OVExportAudioFormat::wav
                                       : index == 1 ? OVExportAudioFormat::m4a
                                                    : OVExportAudioFormat::mp3;
    updateControls();
}

// Both -3dB segments write the same duck3DB field, so switching one also switches its twin on the
// other page through updateControls.
void OVAdvancedExportViewController::video3DBSegmentChanged()
{
    exportConfiguration->duck3DB = video3DBSegment->selectedSegmentIndex() != 0;
    updateControls();
}

void OVAdvancedExportViewController::audio3DBSegmentChanged()
{
    exportConfiguration->duck3DB = audio3DBSegment->selectedSegmentIndex() != 0;
    updateControls();
}

void OVAdvancedExportViewController::audioFadeInAudioToggleChanged()
{
    exportConfiguration->fadeInAudio = audioFadeInAudio->isChecked();
    updateControls();
}

void OVAdvancedExportViewController::audioFadeOutAudioToggleChanged()
{
    exportConfiguration->fadeOutAudio = audioFadeOutAudio->isChecked();
    updateControls();
}

// The audio fade boxes of both pages share fadeInAudio and fadeOutAudio, so a change made on the
// video page also shows on the audio page.
void OVAdvancedExportViewController::videoFadeInAudioToggleChanged()
{
    exportConfiguration->fadeInAudio = videoFadeInAudio->isChecked();
    updateControls();
}

void OVAdvancedExportViewController::videoFadeOutAudioToggleChanged()
{
    exportConfiguration->fadeOutAudio = videoFadeOutAudio->isChecked();
    updateControls();
}

void OVAdvancedExportViewController::videoFadeInVideoToggleChanged()
{
    exportConfiguration->fadeInVideo = videoFadeInVideo->isChecked();
    updateControls();
}

void OVAdvancedExportViewController::videoFadeOutVideoToggleChanged()
{
    exportConfiguration->fadeOutVideo = videoFadeOutVideo->isChecked();
    updateControls();
}

void OVAdvancedExportViewController::audioFadeInDurationChanged()
{
    // Stores what shownFadeSeconds makes of the slider value rather than the raw value. The same
    // conversion is used by all four duration actions, so both twin sliders end up on one stored
    // number.
    exportConfiguration->fadeInDuration =
        OVExportConfiguration::shownFadeSeconds(audioFadeInDuration->value());
    updateControls();
}

void OVAdvancedExportViewController::videoFadeInDurationChanged()
{
    exportConfiguration->fadeInDuration =
        OVExportConfiguration::shownFadeSeconds(videoFadeInDuration->value());
    updateControls();
}

void OVAdvancedExportViewController::audioFadeOutDurationChanged()
{
    exportConfiguration->fadeOutDuration =
        OVExportConfiguration::shownFadeSeconds(audioFadeOutDuration->value());
    updateControls();
}

void OVAdvancedExportViewController::videoFadeOutDurationChanged()
{
    exportConfiguration->fadeOutDuration =
        OVExportConfiguration::shownFadeSeconds(videoFadeOutDuration->value());
    updateControls();
}

// The handler receives the shared pointer to the very configuration this screen keeps editing,
// saved to the store just before.
void OVAdvancedExportViewController::exportTapped()
{
    saveExportConfiguration();
    exportHandler(exportConfiguration);
}

// Cancel saves too, so changes made before cancelling are kept for the next time.
void OVAdvancedExportViewController::cancelTapped()
{
    saveExportConfiguration();
    cancelHandler();
}

// Writes to the standard user-defaults store, the same one loadExportConfiguration reads.
void OVAdvancedExportViewController::saveExportConfiguration()
{
    ExportConfigurationStore::save(*exportConfiguration, platform::UserDefaults::standard());
}

void OVAdvancedExportViewController::loadExportConfiguration()
{
    ExportConfigurationStore::load(*exportConfiguration, platform::UserDefaults::standard(),
                                   showExtractAudio);
}

// Registers the screen's factory the first time only, then asks the storyboard for its shared
// instance. qFatal ends the process if that instance is not this class, so callers always get a
// valid reference.
OVAdvancedExportViewController& advancedExportScreen()
{
    using platform::ui::Storyboard;
    const QString storyboard = QStringLiteral("OVExport");
    const QString identifier = QStringLiteral("OVAdvancedExportViewController");
    if (!Storyboard::contains(storyboard, identifier))
        Storyboard::registerScreen(
            storyboard, identifier, [] { return new OVAdvancedExportViewController; }, true);
    auto* screen = qobject_cast<OVAdvancedExportViewController*>(Storyboard::shared(storyboard, identifier));
    if (!screen)
        qFatal("The storyboard \"OVExport\" gives no advanced export screen");
    return *screen;
}

} // namespace OVBasePackage
