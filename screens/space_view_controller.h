#pragma once

#include "engine/space.h"
#include "platform/ui/screen.h"

#include <functional>
#include <memory>

class QLabel;

namespace Aurivander {

// One page of the spaces panel: shows a space and reports it — with true after the user changed it, with
// false when its page comes into view. The space is one of SpaceManager's shared objects, changed in place.
class SpaceViewController : public platform::ui::Screen
{
    Q_OBJECT
public:
    explicit SpaceViewController(QWidget* parent = nullptr);

    std::shared_ptr<Space> space = std::make_shared<Space>();
    std::function<void(const std::shared_ptr<Space>&, bool)> spaceUpdateHandler =
        [](const std::shared_ptr<Space>&, bool) {};
    QLabel* nameLabel = nullptr;

    void viewDidLoad() override;
};

} // namespace Aurivander
