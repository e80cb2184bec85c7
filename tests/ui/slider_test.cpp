/*
 * Tests the double-valued Slider from two sides. Values the owner sets are kept exactly, clamped
 * to the range and announced to no handler. Values the user gives by dragging, keys, the wheel or
 * an accessibility reader are reported through valueChanged. Through the accessibility value
 * interface the slider shows its real value and text, and it refuses inputs that are not finite or
 * lie outside the range. With label steps set, every input lands on a number the label prints
 * exactly.
 */
#include "platform/ui/slider.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using platform::ui::Slider;

TEST(Slider, KeepsTheExactValueTheOwnerSetAndCallsNoHandler)
{
    Slider slider;
    slider.resize(300, 40);
    slider.setRange(0.0, 200.0);
    int handlerCalls = 0;
    QObject::connect(&slider, &Slider::valueChanged, [&](double) { ++handlerCalls; });
    // None of these lie on a step grid, yet each reads back bit for bit, hence EXPECT_EQ rather
    // than a tolerance.
    for (double gain : {0.1, 33.333333333333336, 199.99999, 1.0 / 3.0}) {
        slider.setValue(gain);
        EXPECT_EQ(slider.value(), gain) << gain;
    }
    // Above the range the value clamps to 200. Narrowing the range to ±12 clamps it again, to 12,
    // still with no handler called.
    slider.setValue(250.0);
    EXPECT_EQ(slider.value(), 200.0);
    slider.setRange(-12.0, 12.0);
    EXPECT_EQ(slider.value(), 12.0);
    EXPECT_EQ(handlerCalls, 0);
}

TEST(Slider, DraggingTheThumbReportsTheUsersValues)
{
    Slider slider;
    slider.resize(300, 40);
    slider.setRange(0.0, 1.0);
    slider.setValue(0.0);
    slider.show();
    std::vector<double> seen;
    QObject::connect(&slider, &Slider::valueChanged, [&](double v) { seen.push_back(v); });
    const QPoint thumb = slider.currentThumbRect().center().toPoint();
    QTest::mousePress(&slider, Qt::LeftButton, {}, thumb);
    // 134 pixels is about half the thumb's travel on a 300-pixel slider, so the last reported
    // value should be 0.5 within 0.01.
    QTest::mouseMove(&slider, thumb + QPoint(134, 0));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, thumb + QPoint(134, 0));
    ASSERT_FALSE(seen.empty());
    EXPECT_NEAR(seen.back(), 0.5, 0.01);
    EXPECT_DOUBLE_EQ(slider.value(), seen.back());

    // A press away from the thumb does not start a drag on the platform slider.
    seen.clear();
    // x = 290 lies near the right end, far from the thumb, which now sits at the middle.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(290, 20));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(290, 20));
    EXPECT_TRUE(seen.empty());
}

TEST(Slider, AssistiveTechnologyReadsTheValueNotTheStepPosition)
{
    Slider slider;
    slider.setRange(0.0, 100.0);
    slider.setValue(20.4);
    slider.setAccessibleName(QStringLiteral("Left gain"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&slider);
    ASSERT_TRUE(accessible);
    QAccessibleValueInterface* value = accessible->valueInterface();
    ASSERT_TRUE(value);
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), 20.4); // the step position would be 2040
    EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), 100.0);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Left gain"));
    // The value text shows the value as 20.4 until a text set by the owner replaces it.
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("20.4"));
    slider.setAccessibleValueText(QStringLiteral("2.0x"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("2.0x"));

    // Setting the value through the interface counts as the user's change.
    double reported = -1.0;
    QObject::connect(&slider, &Slider::valueChanged, [&](double v) { reported = v; });
    // A value set through the reader counts as the user's change, so valueChanged fires with 60.
    value->setCurrentValue(60.0);
    EXPECT_DOUBLE_EQ(reported, 60.0);
    EXPECT_DOUBLE_EQ(slider.value(), 60.0);
}

TEST(Slider, AReaderValueThatIsNotAFiniteNumberInRangeIsRefused)
{
    Slider slider;
    slider.setRange(-12.0, 12.0);
    slider.setValue(2.0);
    int changes = 0;
    QObject::connect(&slider, &Slider::valueChanged, [&] { ++changes; });
    QAccessibleValueInterface* value = QAccessible::queryAccessibleInterface(&slider)->valueInterface();
    // Values just outside the ends, such as 12.0001 and -12.5, are refused whole rather than
    // clamped, as are NaN and the infinities.
    const double refusedValues[] = {std::nan(""), INFINITY, -INFINITY, -12.5, 12.0001, 1e9};
    for (const double refused : refusedValues)
        value->setCurrentValue(refused);
    EXPECT_DOUBLE_EQ(slider.value(), 2.0);
    EXPECT_EQ(changes, 0) << "a refused value is no change";
    // The range's own minimum is accepted and counts as exactly one change.
    value->setCurrentValue(-12.0);
    EXPECT_DOUBLE_EQ(slider.value(), -12.0);
    EXPECT_EQ(changes, 1);
}

// A slider whose label shows tenths, with ends that are no tenth: whatever the input, the value is a number
// the label prints exactly, inside the range, and a refused input changes nothing.
TEST(Slider, EveryInputLandsOnANumberItsLabelShows)
{
    Slider slider;
    slider.resize(300, 40);
    slider.setRange(0.05, 20.04);
    slider.setLabelSteps(0.1, 2, 5); // an arrow or a notch is 0.2, a Page key 1.0
    slider.setValue(3.0);
    slider.show();
    QAccessibleValueInterface* reader = QAccessible::queryAccessibleInterface(&slider)->valueInterface();
    ASSERT_TRUE(reader);
    const auto key = [&](Qt::Key k) { QTest::keyClick(&slider, k); };
    // The delta is in eighths of a degree; 120 is one usual wheel notch, worth one 0.2 step here.
    const auto wheel = [&](int eighths) {
        const QPointF at = slider.rect().center();
        QWheelEvent event(at, slider.mapToGlobal(at), QPoint(), QPoint(0, eighths), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&slider, &event);
    };
    // Cases run in order from 3.0, each starting where the last left it. Two half notches of 60
    // add up to one step, so the first half leaves 3.2 and the second makes 3.4. A reader's 3.04
    // goes to the nearest tenth, 3.0, and 3.06 to 3.1, and the refused reader values then leave
    // 3.1. The drag's expected value is NaN, meaning only that the drag moved the value above 1.0.
    const struct
    {
        const char* input;
        std::function<void()> give;
        double expected;
    } cases[] = {
        {"Right", [&] { key(Qt::Key_Right); }, 3.2},
        {"Left", [&] { key(Qt::Key_Left); }, 3.0},
        {"Page Up", [&] { key(Qt::Key_PageUp); }, 4.0},
        {"Page Down", [&] { key(Qt::Key_PageDown); }, 3.0},
        {"wheel notch", [&] { wheel(120); }, 3.2},
        {"half a notch", [&] { wheel(60); }, 3.2},
        {"another half", [&] { wheel(60); }, 3.4},
        {"notch back", [&] { wheel(-120); }, 3.2},
        {"reader 3.04", [&] { reader->setCurrentValue(3.04); }, 3.0},
        {"reader 3.06", [&] { reader->setCurrentValue(3.06); }, 3.1},
        {"reader NaN", [&] { reader->setCurrentValue(std::nan("")); }, 3.1},
        {"reader inf", [&] { reader->setCurrentValue(INFINITY); }, 3.1},
        {"reader -inf", [&] { reader->setCurrentValue(-INFINITY); }, 3.1},
        {"reader -1", [&] { reader->setCurrentValue(-1.0); }, 3.1},
        {"reader 1e9", [&] { reader->setCurrentValue(1e9); }, 3.1},
        {"End", [&] { key(Qt::Key_End); }, 20.0},  // the top tenth inside the range
        {"Home", [&] { key(Qt::Key_Home); }, 0.1}, // the bottom tenth inside it
        {"drag",
         [&] {
             const QPoint thumb = slider.currentThumbRect().center().toPoint();
             QTest::mousePress(&slider, Qt::LeftButton, {}, thumb);
             QTest::mouseMove(&slider, thumb + QPoint(97, 0));
             QTest::mouseRelease(&slider, Qt::LeftButton, {}, thumb + QPoint(97, 0));
         },
         std::nan("")},
    };
    for (const auto& c : cases) {
        c.give();
        // Lets queued input events finish before the value is read.
        QCoreApplication::processEvents();
        const double value = slider.value();
        if (!std::isnan(c.expected))
            EXPECT_DOUBLE_EQ(value, c.expected) << c.input;
        else
            EXPECT_GT(value, 1.0) << c.input << ": the drag moved it";
        // Printing with one decimal and parsing back must give the same double, so the value sits
        // exactly on a tenth.
        EXPECT_EQ(QString::asprintf("%.1f", value).toDouble(), value) << c.input << ": the label's number";
        EXPECT_GE(value, 0.05) << c.input;
        EXPECT_LE(value, 20.04) << c.input;
    }

    // A level that must never reach its top at once: End is taken and does nothing.
    slider.setLabelSteps(0.1, 2, 5, false);
    slider.setValue(3.0);
    key(Qt::Key_End);
    EXPECT_DOUBLE_EQ(slider.value(), 3.0);
}
