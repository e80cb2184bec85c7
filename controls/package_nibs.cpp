/*
 * Builds the view trees of the package's nib-backed views in code and registers each builder under
 * its nib name, so that ResourceBundle::loadNib can build one for an owner. Each builder makes a
 * root parented to the owner, arranges the children with Qt layouts and gives every outlet an
 * object name, which PinnedBaseView::outlet later finds with findChild. Renaming a child here
 * therefore breaks the lookup in the view that uses it. The meter builder takes its box count and
 * direction as arguments, and the monitor builder uses the bundle for its artwork and text.
 */
#include "controls/package_nibs.h"

#include "controls/ov_circular_progress_view.h"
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

// Sets the object name that outlets are found by and returns the same pointer with its own type,
// so a widget can be created, named and added in one expression.
template <typename T> T* named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Every text outlet here comes from this: a centred, word-wrapping label owned by parent, at
// pixelSize pixels, bold when asked.
QLabel* whiteLabel(QWidget* parent, const char* name, int pixelSize, bool bold)
{
    auto* label = named(new QLabel(parent), name);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // The colour goes through the WindowText role of the palette, because that is the role QLabel
    // draws its text with.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    return label;
}

// Ring in the middle with the percentage inside, title and subtitle under it, the close button at the bottom
// under a thin line.
QWidget* progressOverlayNib(QWidget* owner)
{
    auto* root = new platform::ui::View(owner);
    auto* column = new QVBoxLayout(root);
    // There is no bottom margin, so the separator line and the close button reach the bottom edge.
    column->setContentsMargins(24, 24, 24, 0);
    column->setSpacing(12);
    // This stretch and the one after the subtitle share the spare height equally, which keeps the
    // ring and the texts centred vertically.
    column->addStretch(1);
    auto* ring = named(new OVCircularProgressView(root), "circularProgress");
    ring->setFixedSize(120, 120);
    // The grid on the ring lays the percentage label over the middle of the ring, not beside it.
    auto* ringLayout = new QGridLayout(ring);
    ringLayout->setContentsMargins(0, 0, 0, 0);
    ringLayout->addWidget(whiteLabel(ring, "progressLabel", 24, true), 0, 0, Qt::AlignCenter);
    column->addWidget(ring, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    column->addWidget(whiteLabel(root, "titleLabel", 20, true));
    column->addWidget(whiteLabel(root, "subtitleLabel", 15, false));
    column->addStretch(1);
    auto* line = named(new platform::ui::View(root), "closeButtonLine");
    line->setBackgroundColor(QColor::fromRgbF(1, 1, 1, 0.3f));
    line->setFixedHeight(1);
    column->addWidget(line);
    // The title is left empty; the owning view sets its text.
    auto* close = named(new platform::ui::Button(QString(), root), "closeButton");
    close->setFixedHeight(54);
    QFont font = close->font();
    font.setPixelSize(17);
    close->setFont(font);
    column->addWidget(close);
    return root;
}

// Two rows (horizontal) or two columns (vertical) of boxes, lowest level at the left or at the bottom.
QWidget* boxMeterNib(QWidget* owner, int boxes, bool horizontal)
{
    auto* root = new platform::ui::View(owner);
    root->setBackgroundColor(QColor::fromRgbF(0, 0, 0, 0.8f));
    root->layer().cornerRadius = 4.0;
    auto* grid = new QGridLayout(root);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(2);
    // Names run leftBox0…leftBox(boxes-1), then rightBox0…; k is the level. Horizontal: side is
    // the row and k the column, so level 0 is at the left. Vertical: with 10 boxes, leftBox0 goes
    // to row 9 (the bottom) and leftBox9 to row 0, and side is the column.
    for (int side = 0; side < 2; ++side) {
        for (int k = 0; k < boxes; ++k) {
            const QString name = QStringLiteral("%1Box%2")
                                     .arg(side == 0 ? QStringLiteral("left") : QStringLiteral("right"))
                                     .arg(k);
            auto* box = new platform::ui::View(root);
            box->setObjectName(name);
            box->layer().cornerRadius = 1.5;
            // The minimum size keeps every box visible when the grid is squeezed.
            box->setMinimumSize(4, 4);
            if (horizontal)
                grid->addWidget(box, side, k);
            else
                grid->addWidget(box, boxes - 1 - k, side);
        }
    }
    return root;
}

// The dial artwork with the needle standing on the pivot at the bottom middle.
class MonitorFace : public platform::ui::ImageView
{
public:
    // The needle is not yet a child here; monitorNib moves it under the face after construction.
    MonitorFace(QWidget* parent, platform::ui::ImageView* needle)
        : platform::ui::ImageView({}, parent), needle_(needle)
    {
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // The base handles the resize first, then the needle is placed for the new size.
        platform::ui::ImageView::resizeEvent(event);
        // The needle stands on the pivot (8 % above the bottom middle) and reaches to 12 % below the top. Its
        // view is twice as wide as it is high, so that the needle turns inside it without being cut off.
        const double pivotY = height() * 0.92;
        // For the 330×200 artwork, pivotY is 184 and length is 160, so the needle's view is
        // 320×160 at x 5, y 24. Its bottom middle is then the pivot (165, 184).
        const double length = height() * 0.8;
        needle_->setGeometry(QRectF(width() / 2.0 - length, pivotY - length, 2.0 * length, length).toRect());
    }

private:
    // Not deleted by this class; it is a child of the face once monitorNib reparents it.
    platform::ui::ImageView* needle_;
};

QWidget* monitorNib(QWidget* owner, const ResourceBundle& bundle)
{
    auto* needle =
        new platform::ui::ImageView(bundle.image(QStringLiteral("MonitorNeedle"), QSizeF(160, 80)));
    needle->setObjectName(QStringLiteral("needle"));
    auto* face = new MonitorFace(owner, needle);
    face->setImage(bundle.image(QStringLiteral("MonitorDial"), QSizeF(330, 200)));
    face->setContentMode(platform::ui::ContentMode::ScaleToFill);
    needle->setParent(face);
    // The key itself is used when the text table has no entry for it.
    needle->setAccessibleName(bundle.localizedString(QStringLiteral("Level")));
    return face;
}

const QColor kPanelColor(31, 32, 36);
const QColor kAccent(49, 118, 184);

// Gain text, the upright gain slider, the Q text, the frequency button and the on/off indicator, top to
// bottom.
QWidget* bandNib(QWidget* owner)
{
    auto* root = new platform::ui::View(owner);
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(whiteLabel(root, "gainLevelLabel", 12, false));
    auto* slider = named(new OVVerticalSlider(root), "slider");
    slider->setMinimumTrackTintColor(kAccent);
    slider->setMaximumTrackTintColor(QColor(90, 90, 96));
    // With stretch 1 the slider takes all of the spare height, centred across the column.
    column->addWidget(slider, 1, Qt::AlignHCenter);
    column->addWidget(whiteLabel(root, "qLabel", 11, false));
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
    auto* root = new platform::ui::View(owner);
    // The rounded, coloured panel fills root through a zero-margin layout, and every other child
    // goes inside the panel.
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
    // Each of the six bands gets an equal share of the row's width; slider1…slider6 are the outlet
    // names.
    for (const char* name : {"slider1", "slider2", "slider3", "slider4", "slider5", "slider6"})
        row->addWidget(named(new OVSliderView(bands), name), 1);
    column->addWidget(bands);

    auto* drawer = named(new platform::ui::View(panel), "drawer");
    auto* fqBox = named(new platform::ui::View(drawer), "fqBox");
    fqBox->setBackgroundColor(QColor(255, 255, 255, 18));
    fqBox->layer().cornerRadius = 8.0;
    auto* drawerPin = new QVBoxLayout(drawer);
    drawerPin->setContentsMargins(0, 0, 0, 0);
    drawerPin->addWidget(fqBox);
    // Row 0 holds the frequency button and its slider, row 1 the Q label and its slider. The fixed
    // 86×30 first column makes both sliders start at the same x.
    auto* grid = new QGridLayout(fqBox);
    grid->setContentsMargins(10, 6, 10, 6);
    grid->setHorizontalSpacing(10);
    auto* frequencyLabel = named(new platform::ui::Button(QString(), fqBox), "frequencyLabel");
    frequencyLabel->layer().borderWidth = 1.0;
    frequencyLabel->layer().borderColor = QColor(255, 255, 255, 120);
    frequencyLabel->layer().cornerRadius = 4.0;
    frequencyLabel->setFixedSize(86, 30);
    grid->addWidget(frequencyLabel, 0, 0);
    grid->addWidget(named(new OVScrollViewSlider(fqBox), "frequencySlider"), 0, 1);
    auto* qLabel = whiteLabel(fqBox, "qLabel", 14, false);
    qLabel->setFixedSize(86, 30);
    grid->addWidget(qLabel, 1, 0);
    grid->addWidget(named(new OVScrollViewSlider(fqBox), "qSlider"), 1, 1);
    column->addWidget(drawer);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    for (const char* name : {"resetButton", "zoomButton", "loadButton", "saveButton"}) {
        auto* b = named(new platform::ui::Button(QString(), panel), name);
        b->setFixedHeight(32);
        // Equal shares, whatever the title: "zoom" turning into "shrink" moves no button.
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        buttons->addWidget(b, 1);
    }
    column->addLayout(buttons);
    // When the panel is taller than its content, the trailing stretch pushes everything up.
    column->addStretch(1);
    return root;
}

} // namespace

// Each name is the key that loadNib is asked for; for a PinnedBaseView it is the class name
// without its namespace. The two meter entries differ only in arguments: 20 boxes horizontal and
// 10 vertical.
void registerPackageNibs(ResourceBundle& bundle)
{
    bundle.registerNib(QStringLiteral("OVProgressOverlayView"), progressOverlayNib);
    bundle.registerNib(QStringLiteral("HorizontalVolumeMeterView"),
                       [](QWidget* owner) { return boxMeterNib(owner, 20, true); });
    bundle.registerNib(QStringLiteral("VerticalVolumeMeterView"),
                       [](QWidget* owner) { return boxMeterNib(owner, 10, false); });
    // The lambda keeps a reference to bundle, so the bundle must outlive every later load of
    // "Monitor". The package bundle is never deleted.
    bundle.registerNib(QStringLiteral("Monitor"),
                       [&bundle](QWidget* owner) { return monitorNib(owner, bundle); });
    bundle.registerNib(QStringLiteral("OVSliderView"), bandNib);
    bundle.registerNib(QStringLiteral("OVCustomEffectView"), editorNib);
}

} // namespace OVBasePackage
