#include "platform/ui/slider.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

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

TEST(Slider, ScreenReadersGetTheValueNotTheStepPosition)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    Slider slider;
    slider.setRange(0.0, 200.0);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&slider);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Slider);
    QAccessibleValueInterface* value = accessible->valueInterface();
    ASSERT_TRUE(value);
    EXPECT_EQ(value->minimumValue().toDouble(), 0.0);
    EXPECT_EQ(value->maximumValue().toDouble(), 200.0);
    struct Case
    {
        double value;
        const char* text;
    };
    for (const Case& c : {Case{0.0, "0"}, Case{200.0, "200"}, Case{12.5, "12.5"}, Case{1.0 / 3.0, "0.333"},
                          Case{1234.0, "200"}}) {
        slider.setValue(c.value);
        EXPECT_EQ(accessible->text(QAccessible::Value), QString::fromLatin1(c.text)) << c.value;
        EXPECT_EQ(value->currentValue().toDouble(), slider.value());
    }
    slider.setValueFormatter([](double v) { return QStringLiteral("%1 times").arg(v); });
    slider.setValue(20.0);
    EXPECT_EQ(accessible->text(QAccessible::Value), "20 times");

    // Set through assistive technology, it is the user's change, ended at once.
    std::vector<double> changed, ended;
    QObject::connect(&slider, &Slider::valueChanged, [&](double v) { changed.push_back(v); });
    QObject::connect(&slider, &Slider::trackingEnded, [&](double v) { ended.push_back(v); });
    value->setCurrentValue(150.0);
    EXPECT_EQ(slider.value(), 150.0);
    EXPECT_EQ(changed, std::vector<double>{150.0});
    EXPECT_EQ(ended, std::vector<double>{150.0});
    QLocale::setDefault(saved);
}
