/*
 * Builds three rows of name, value and slider under the space's name, then fills them from the
 * space's reverb settings in viewDidLoad. Each slider's valueChanged calls settingChanged with its
 * row number. settingChanged writes the value back into the setting, refreshes the value label and
 * passes the space to spaceUpdateHandler.
 */
#include "screens/editable_space_view_controller.h"

#include "platform/core/label_step.h"
#include "platform/ui/slider.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Aurivander {

namespace {
QLabel* whiteLabel(QWidget* parent, Qt::Alignment alignment)
{
    auto* label = new QLabel(parent);
    // Plain text, so setting names are never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    QFont font = label->font();
    font.setPixelSize(14);
    label->setFont(font);
    return label;
}
} // namespace

EditableSpaceViewController::EditableSpaceViewController(QWidget* parent) : SpaceViewController(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 8);
    column->addWidget(nameLabel);
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(2);
    QLabel** names[] = {&setting1NameLabel, &setting2NameLabel, &setting3NameLabel};
    QLabel** values[] = {&setting1ValueLabel, &setting2ValueLabel, &setting3ValueLabel};
    platform::ui::Slider** sliders[] = {&setting1Slider, &setting2Slider, &setting3Slider};
    for (int k = 1; k <= 3; ++k) {
        *names[k - 1] = whiteLabel(this, Qt::AlignLeft | Qt::AlignVCenter);
        *values[k - 1] = whiteLabel(this, Qt::AlignRight | Qt::AlignVCenter);
        *sliders[k - 1] = new platform::ui::Slider(this);
        // Row k takes two grid rows: name and value on row 2(k-1), with the slider spanning both
        // columns on the row below; k = 2 uses rows 2 and 3.
        grid->addWidget(*names[k - 1], 2 * (k - 1), 0);
        grid->addWidget(*values[k - 1], 2 * (k - 1), 1);
        grid->addWidget(*sliders[k - 1], 2 * (k - 1) + 1, 0, 1, 2);
        // k is captured by value, so each slider reports its own row.
        connect(*sliders[k - 1], &platform::ui::Slider::valueChanged, this, [this, k] { settingChanged(k); });
    }
    column->addLayout(grid);
    column->addStretch(1);
}

EditableSpaceViewController::Row EditableSpaceViewController::row(int k) const
{
    switch (k) {
    case 1:
        return {setting1NameLabel, setting1ValueLabel, setting1Slider};
    case 2:
        return {setting2NameLabel, setting2ValueLabel, setting2Slider};
    // Any k other than 1 or 2 maps to row 3.
    default:
        return {setting3NameLabel, setting3ValueLabel, setting3Slider};
    }
}

void EditableSpaceViewController::viewDidLoad()
{
    SpaceViewController::viewDidLoad();
    for (int k = 1; k <= 3; ++k) {
        const Row r = row(k);
        // Rows are matched to settings by position: with two settings, rows 1 and 2 are shown and
        // row 3 is hidden.
        const bool shown = static_cast<int>(space->reverbSettings.size()) >= k;
        r.name->setVisible(shown);
        r.value->setVisible(shown);
        r.slider->setVisible(shown);
        if (!shown)
            continue;
        const ReverbSetting& s = space->reverbSettings[static_cast<std::size_t>(k - 1)];
        r.name->setText(s.name);
        // Two decimals, as settingChanged writes them: 0.5 shows as 0.50.
        r.value->setText(QString::asprintf("%.2f", s.value));
        r.slider->setRange(s.minValue, s.maxValue);
        // The label shows hundredths: every input lands on one (an arrow or a wheel notch about a hundredth
        // of the range, a Page key ten of those).
        r.slider->setLabelSteps(
            ReverbSetting::kShownStep,
            platform::stepsInAHundredth(s.minValue, s.maxValue, ReverbSetting::kShownStep), 10);
        r.slider->setValue(s.value);
        r.slider->setAccessibleName(space->name + QLatin1Char(' ') + s.name);
    }
}

void EditableSpaceViewController::settingChanged(int k)
{
    // A hidden row has no setting behind it, so a change from its slider is ignored.
    if (static_cast<int>(space->reverbSettings.size()) < k)
        return;
    ReverbSetting& s = space->reverbSettings[static_cast<std::size_t>(k - 1)];
    s.value = row(k).slider->value();
    row(k).value->setText(QString::asprintf("%.2f", s.value));
    spaceUpdateHandler(space, true);
}

} // namespace Aurivander
