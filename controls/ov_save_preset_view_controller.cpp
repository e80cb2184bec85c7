#include "controls/ov_save_preset_view_controller.h"

#include "controls/package_resources.h"
#include "platform/ui/view.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace OVBasePackage {

namespace {
QString text(const char* english)
{
    return packageResourceBundle().localizedString(QString::fromUtf8(english));
}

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

OVSavePresetViewController::OVSavePresetViewController(QWidget* parent) : platform::ui::Screen(parent)
{
    setBackgroundColor(QColor(0, 0, 0, 120));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 40, 20, 40);
    outer->addStretch(1);
    card_ = new platform::ui::View(this);
    card_->setBackgroundColor(Qt::white);
    card_->layer().cornerRadius = 14.0;
    outer->addWidget(card_);
    outer->addStretch(2);
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(12);
    titleLabel = new QLabel(card_);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setWordWrap(true);
    QFont font = titleLabel->font();
    font.setPixelSize(19);
    font.setBold(true);
    titleLabel->setFont(font);
    descriptionLabel = new QLabel(card_);
    descriptionLabel->setAlignment(Qt::AlignCenter);
    descriptionLabel->setWordWrap(true);
    QFont small = descriptionLabel->font();
    small.setPixelSize(15);
    descriptionLabel->setFont(small);
    QPalette grey = descriptionLabel->palette();
    grey.setColor(QPalette::WindowText, QColor(99, 99, 102));
    descriptionLabel->setPalette(grey);
    nameTextField = new QLineEdit(card_);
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
    cancelButton = cardButton(card_, QColor(229, 229, 234), Qt::black);
    saveButton = cardButton(card_, QColor(49, 118, 184), Qt::white);
    buttons->addWidget(cancelButton);
    buttons->addWidget(saveButton);
    column->addLayout(buttons);
    connect(cancelButton, &QPushButton::clicked, this, &OVSavePresetViewController::cancelTapped);
    connect(saveButton, &QPushButton::clicked, this, &OVSavePresetViewController::saveTapped);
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
    cancelButton->setAccessibleName(cancelButton->text());
    saveButton->setAccessibleName(saveButton->text());
}

void OVSavePresetViewController::viewDidAppear(bool)
{
    nameTextField->setFocus();
}

void OVSavePresetViewController::saveTapped()
{
    completionHandler(nameTextField->text());
}

void OVSavePresetViewController::cancelTapped()
{
    cancelHandler();
}

void OVSavePresetViewController::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        cancelTapped();
        return;
    }
    platform::ui::Screen::keyPressEvent(event);
}

void OVSavePresetViewController::mousePressEvent(QMouseEvent* event)
{
    event->setAccepted(!card_->geometry().contains(event->position().toPoint()));
}

void OVSavePresetViewController::mouseReleaseEvent(QMouseEvent* event)
{
    if (!card_->geometry().contains(event->position().toPoint()))
        cancelTapped();
}

} // namespace OVBasePackage
