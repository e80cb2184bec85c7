// The kit's push button from the keyboard: Enter presses it as Space does, and its focus ring can be seen on
// any fill.
#include "platform/ui/alert_controller.h"
#include "platform/ui/view.h"

#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

struct FocusedButton
{
    explicit FocusedButton(const QColor& fill)
    {
        window.resize(240, 120);
        button = new platform::ui::Button(QStringLiteral("Cancel"), &window);
        button->layer().background = fill;
        button->layer().cornerRadius = 8.0;
        button->setTitleColor(platform::ui::readableTitleColor(fill));
        button->setGeometry(20, 30, 200, 48);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QWidget window;
    platform::ui::Button* button = nullptr;
};

} // namespace

TEST(KitButton, EnterPressesTheFocusedButtonOutsideADialog)
{
    FocusedButton shown(QColor(49, 118, 184));
    int presses = 0;
    QObject::connect(shown.button, &QPushButton::clicked, [&] { ++presses; });
    shown.button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(shown.button->hasFocus());
    const struct
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int presses;
    } cases[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, 1},
        {"Enter on the keypad", Qt::Key_Enter, Qt::KeypadModifier, 1},
        {"Space", Qt::Key_Space, Qt::NoModifier, 1},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, 0},
        {"a letter", Qt::Key_A, Qt::NoModifier, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        presses = 0;
        QTest::keyClick(shown.button, c.key, c.modifiers);
        EXPECT_EQ(presses, c.presses);
    }
    shown.button->setEnabled(false);
    presses = 0;
    QTest::keyClick(shown.button, Qt::Key_Return);
    EXPECT_EQ(presses, 0) << "a disabled button";
}

// The ring is blue at the edge and white inside it: on every fill some of what it changes stands out from the
// fill at least 3:1 (what a control's focus indicator needs), also on a fill of the ring's own blue.
TEST(KitButton, TheFocusRingStandsOutOnEveryFill)
{
    const QColor fills[] = {Qt::white,          QColor(49, 118, 184), QColor(10, 132, 255), Qt::black,
                            QColor(20, 20, 24), QColor(142, 142, 147), QColor(255, 149, 0)};
    for (const QColor& fill : fills) {
        SCOPED_TRACE(fill.name().toStdString());
        FocusedButton shown(fill);
        shown.button->clearFocus(); // the window's activation gave it the focus
        ASSERT_FALSE(shown.button->hasFocus());
        const QImage before = shown.button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        shown.button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(shown.button->hasFocus());
        const QImage after = shown.button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(before.size(), after.size());
        double best = 1.0;
        int changed = 0;
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x)
                if (before.pixel(x, y) != after.pixel(x, y)) {
                    ++changed;
                    best = std::max(best, platform::ui::contrastRatio(QColor(after.pixel(x, y)), fill));
                }
        EXPECT_GT(changed, 2 * (after.width() + after.height())) << "a ring all round";
        EXPECT_GE(best, 3.0);
    }
}
