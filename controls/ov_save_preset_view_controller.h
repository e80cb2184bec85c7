#pragma once

#include "controls/ov_modal_card_screen.h"

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace platform::ui {
class Button;
class View;
} // namespace platform::ui

namespace OVBasePackage {

// Asks for the name of a new preset. Save hands the typed text (empty when none) to completionHandler;
// cancel, Escape or a click beside the card call cancelHandler. It never dismisses itself, and keeps the
// typed name for its next presentation; the name field has the keyboard whenever the screen appears. Main
// thread.
class OVSavePresetViewController : public OVModalCardScreen
{
    Q_OBJECT
public:
    explicit OVSavePresetViewController(QWidget* parent = nullptr);

    std::function<void(std::optional<QString>)> completionHandler = [](std::optional<QString>) {};
    std::function<void()> cancelHandler = [] {};
    QLineEdit* nameTextField = nullptr;
    platform::ui::Button* cancelButton = nullptr;
    platform::ui::Button* saveButton = nullptr;
    QLabel* titleLabel = nullptr;
    QLabel* descriptionLabel = nullptr;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    void saveTapped();
    void cancelTapped() override;
};

} // namespace OVBasePackage
