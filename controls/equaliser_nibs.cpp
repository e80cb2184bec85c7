/*
 * Builds by hand the two widget trees that views load as nibs and registers them under the names
 * OVSliderView and OVCustomEffectView. Every widget an owner reaches gets an object name through
 * named(), and those names must match the strings the owners pass to outlet(), for example slider1
 * to slider6, fqBox, drawer and the four buttons. The band tree and the drawer both contain a
 * label named qLabel, so an owner has to search inside the right parent to get the one it wants.
 */
#include "controls/equaliser_nibs.h"

#include "controls/ov_scroll_view_slider.h"
#include "controls/ov_slider_view.h"
#include "controls/ov_vertical_slider.h"
#include "controls/package_resources.h"
#include "platform/ui/view.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace OVBasePackage {

namespace {

const QColor kPanelColor(31, 32, 36);
const QColor kAccent(49, 118, 184);

// Sets the object name and returns the same pointer, so a widget can be created, named and added
// to a layout in one expression.
template <typename T> T* named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The label gets a pixel-sized font, centred alignment and white text through the palette's
// WindowText role. No text is set; the owner fills it in.
QLabel* whiteLabel(QWidget* parent, const char* name, int pixelSize, bool bold = false)
{
    auto* label = named(new QLabel(parent), name);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    return label;
}

// Gain text, the upright gain slider, the Q text, the frequency button and the on/off indicator, top to
// bottom.
QWidget* bandNib(QWidget* owner)
{
    // Every widget is created with its parent, so the whole tree belongs to owner through root.
    auto* root = new platform::ui::View(owner);
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(whiteLabel(root, "gainLevelLabel", 12));
    auto* slider = named(new OVVerticalSlider(root), "slider");
    slider->setMinimumTrackTintColor(kAccent);
    slider->setMaximumTrackTintColor(QColor(90, 90, 96));
    // Stretch 1 gives the gain slider all the spare height of the column; the labels and buttons
    // keep their natural heights.
    column->addWidget(slider, 1, Qt::AlignHCenter);
    column->addWidget(whiteLabel(root, "qLabel", 11));
    auto* button = named(new platform::ui::Button(QString(), root), "button");
    button->setFixedHeight(30);
    QFont font = button->font();
    font.setPixelSize(13);
    button->setFont(font);
    column->addWidget(button);
    auto* onOff = named(new platform::ui::Button(QString(), root), "onOffImage");
    onOff->setFixedHeight(30);
    column->addWidget(onOff);
    return root;
}

// The title, the six bands in a row, the drawer (frequency and Q of the activated band) and the four buttons.
QWidget* editorNib(QWidget* owner)
{
    // The root holds only the panel, pinned edge to edge with zero margins, so the panel's rounded
    // background is the visible card.
    auto* root = new platform::ui::View(owner);
    auto* panel = new platform::ui::View(root);
    panel->setBackgroundColor(kPanelColor);
    panel->layer().cornerRadius = 12.0;
    auto* pin = new QVBoxLayout(root);
    pin->setContentsMargins(0, 0, 0, 0);
    pin->addWidget(named(panel, "customEQBackground"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(10);
    column->addWidget(whiteLabel(panel, "titleLabel", 17, true));

    auto* bands = named(new QWidget(panel), "bands");
    auto* row = new QHBoxLayout(bands);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (const char* name : {"slider1", "slider2", "slider3", "slider4", "slider5", "slider6"})
        row->addWidget(named(new OVSliderView(bands), name), 1);
    column->addWidget(bands);

    // The drawer wraps fqBox in a zero-margin layout, so an owner can clip the drawer through its
    // maximum height while the box keeps its own layout inside.
    auto* drawer = named(new platform::ui::View(panel), "drawer");
    auto* fqBox = named(new platform::ui::View(drawer), "fqBox");
    fqBox->setBackgroundColor(QColor(255, 255, 255, 18));
    fqBox->layer().cornerRadius = 8.0;
    auto* drawerPin = new QVBoxLayout(drawer);
    drawerPin->setContentsMargins(0, 0, 0, 0);
    drawerPin->addWidget(fqBox);
    auto* grid = new QGridLayout(fqBox);
    grid->setContentsMargins(10, 6, 10, 6);
    grid->setHorizontalSpacing(10);
    auto* frequencyLabel = named(new platform::ui::Button(QString(), fqBox), "frequencyLabel");
    frequencyLabel->layer().borderWidth = 1.0;
    frequencyLabel->layer().borderColor = QColor(255, 255, 255, 120);
    frequencyLabel->layer().cornerRadius = 4.0;
    // The frequency button and the Q label share the fixed size 86×30, so both sliders start at
    // the same x in the grid.
    frequencyLabel->setFixedSize(86, 30);
    grid->addWidget(frequencyLabel, 0, 0);
    grid->addWidget(named(new OVScrollViewSlider(fqBox), "frequencySlider"), 0, 1);
    auto* qLabel = whiteLabel(fqBox, "qLabel", 14);
    qLabel->setFixedSize(86, 30);
    grid->addWidget(qLabel, 1, 0);
    grid->addWidget(named(new OVScrollViewSlider(fqBox), "qSlider"), 1, 1);
    column->addWidget(drawer);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    for (const char* name : {"resetButton", "zoomButton", "loadButton", "saveButton"}) {
        auto* b = named(new platform::ui::Button(QString(), panel), name);
        b->setFixedHeight(32);
        buttons->addWidget(b);
    }
    column->addLayout(buttons);
    // The trailing stretch takes any extra height below the buttons, so the bands and the drawer
    // keep their sizes when the editor is taller than it needs to be.
    column->addStretch(1);
    return root;
}

} // namespace

void registerEqualiserNibs(ResourceBundle& bundle)
{
    // These names are the keys under which a view looks up its tree in the bundle.
    bundle.registerNib(QStringLiteral("OVSliderView"), bandNib);
    bundle.registerNib(QStringLiteral("OVCustomEffectView"), editorNib);
}

} // namespace OVBasePackage
