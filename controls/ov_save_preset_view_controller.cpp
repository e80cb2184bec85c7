/*
 * Builds a modal card (the base is given 2) whose panel holds a title, a grey description, a name
 * field and a Cancel/Save pair, all in one column. Save, Return in the field and Cancel are routed
 * to saveTapped and cancelTapped, and neither handler runs while the screen is closing. Texts and
 * accessible names are filled in viewDidLoad from the package's localized strings, after
 * construction, and viewDidAppear puts the keyboard in the name field. A blank name is refused
 * through refuseBlankPresetName, which refocuses the field afterwards; any other text goes to
 * completionHandler as typed.
 */
#include "controls/ov_save_preset_view_controller.h"

#include "controls/package_resources.h"
#include "controls/preset_screens.h"
#include "platform/ui/view.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace OVBasePackage {

namespace {
// Looks an English key up in the package's localized strings.
QString text(const char* english)
{
    return packageResourceBundle().localizedString(QString::fromUtf8(english));
}

// Common style for both card buttons: 44 px high, 8 px corners, 17 px type; the title text is left
// empty until viewDidLoad.
platform::ui::Button* cardButton(QWidget* parent, const QColor& background, const QColor& title)
{
    auto* button = new platform::ui::Button(QString(), parent);
    button->layer().background = background;
    button->layer().cornerRadius = 8.0;
    button->setTitleColor(title);
    button->setFixedHeight(44);
    QFont font = button->font();
    font.setPixelSize(17);
    button->setFont(font);
    return button;
}
} // namespace

OVSavePresetViewController::OVSavePresetViewController(QWidget* parent) : OVModalCardScreen(parent, 2)
{
    // Every child is parented to the card panel, so the column lays out inside the card rather
    // than over the whole screen.
    platform::ui::View* panel = card();
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(12);
    titleLabel = new QLabel(panel);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setWordWrap(true);
    QFont font = titleLabel->font();
    font.setPixelSize(19);
    font.setBold(true);
    titleLabel->setFont(font);
    descriptionLabel = new QLabel(panel);
    descriptionLabel->setAlignment(Qt::AlignCenter);
    descriptionLabel->setWordWrap(true);
    QFont small = descriptionLabel->font();
    small.setPixelSize(15);
    descriptionLabel->setFont(small);
    // A mid-grey window text sets the description apart from the black title.
    QPalette grey = descriptionLabel->palette();
    grey.setColor(QPalette::WindowText, QColor(99, 99, 102));
    descriptionLabel->setPalette(grey);
    nameTextField = new QLineEdit(panel);
    nameTextField->setMinimumHeight(40);
    nameTextField->setTextMargins(8, 0, 8, 0);
    QFont fieldFont = nameTextField->font();
    fieldFont.setPixelSize(17);
    nameTextField->setFont(fieldFont);
    column->addWidget(titleLabel);
    column->addWidget(descriptionLabel);
    column->addWidget(nameTextField);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    cancelButton = cardButton(panel, QColor(229, 229, 234), Qt::black);
    saveButton = cardButton(panel, QColor(49, 118, 184), Qt::white);
    buttons->addWidget(cancelButton);
    buttons->addWidget(saveButton);
    column->addLayout(buttons);
    connect(cancelButton, &QPushButton::clicked, this, &OVSavePresetViewController::cancelTapped);
    connect(saveButton, &QPushButton::clicked, this, &OVSavePresetViewController::saveTapped);
    // Return in the field goes through saveTapped too, so it passes the same closing and
    // blank-name checks as the button.
    connect(nameTextField, &QLineEdit::returnPressed, this, &OVSavePresetViewController::saveTapped);
}

void OVSavePresetViewController::viewDidLoad()
{
    cancelButton->setText(text("Cancel"));
    saveButton->setText(text("Save"));
    titleLabel->setText(text("Save Equalizer Settings"));
    descriptionLabel->setText(text("Save your settings and import them later."));
    nameTextField->setPlaceholderText(text("Enter Name"));
    nameTextField->setAccessibleName(text("Enter Name"));
    // Copies the button titles, so it must run after the setText calls above.
    cancelButton->setAccessibleName(cancelButton->text());
    saveButton->setAccessibleName(saveButton->text());
}

void OVSavePresetViewController::viewDidAppear(bool)
{
    nameTextField->setFocus();
}

void OVSavePresetViewController::saveTapped()
{
    // Clicks and keys stop at a closing screen; a screen reader's press is no input event and stops here.
    if (isClosing())
        return;
    if (isBlankPresetName(nameTextField->text())) {
        // Refused as a rename to a blank name is: a nameless preset would list as a blank row.
        QPointer<OVSavePresetViewController> self(this);
        refuseBlankPresetName(*this, [self] {
            if (self)
                self->nameTextField->setFocus();
        });
        return;
    }
    // The field's text is passed as typed; nothing here trims it.
    completionHandler(nameTextField->text());
}

void OVSavePresetViewController::cancelTapped()
{
    // Guarded like saveTapped, so a press on a closing screen reaches no handler.
    if (!isClosing())
        cancelHandler();
}

} // namespace OVBasePackage
