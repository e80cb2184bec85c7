#include "platform/ui/slider.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using platform::ui::Slider;

TEST(Slider, KeepsTheExactValueTheOwnerSetAndCallsNoHandler)
{
    Slider slider;
    slider.resize(300, 40);
    slider.setRange(0.0, 200.0);
    int handlerCalls = 0;
    QObject::connect(&slider, &Slider::valueChanged, [&](double) { ++handlerCalls; });
    for (double gain : {0.1, 33.333333333333336, 199.99999, 1.0 / 3.0}) {
        slider.setValue(gain);
        EXPECT_EQ(slider.value(), gain) << gain;
    }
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
    QTest::mouseMove(&slider, thumb + QPoint(134, 0));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, thumb + QPoint(134, 0));
    ASSERT_FALSE(seen.empty());
    EXPECT_NEAR(seen.back(), 0.5, 0.01);
    EXPECT_DOUBLE_EQ(slider.value(), seen.back());

    // A press away from the thumb does not start a drag on the platform slider.
    seen.clear();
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
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("20.4"));
    slider.setAccessibleValueText(QStringLiteral("2.0x"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("2.0x"));

    // Setting the value through the interface counts as the user's change.
    double reported = -1.0;
    QObject::connect(&slider, &Slider::valueChanged, [&](double v) { reported = v; });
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
    const double refusedValues[] = {std::nan(""), INFINITY, -INFINITY, -12.5, 12.0001, 1e9};
    for (const double refused : refusedValues)
        value->setCurrentValue(refused);
    EXPECT_DOUBLE_EQ(slider.value(), 2.0);
    EXPECT_EQ(changes, 0) << "a refused value is no change";
    value->setCurrentValue(-12.0);
    EXPECT_DOUBLE_EQ(slider.value(), -12.0);
    EXPECT_EQ(changes, 1);
}
