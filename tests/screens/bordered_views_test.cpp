/*
 * Checks the corner, border and colour values each bordered widget gives its layer. Rounded and
 * circle shapes take half their height as the corner radius and follow a later resize. The
 * bordered button keeps a 4-point radius, a 1-point white border. The plain bordered view gets a
 * grey border without being shown.
 */
#include "screens/bordered_views.h"

#include <gtest/gtest.h>

using namespace Aurivander;

TEST(BorderedViews, ShapesFollowTheSizeWhereTheyShould)
{
    RoundedButton rounded(QStringLiteral("Listen"));
    rounded.resize(120, 44);
    rounded.show();
    EXPECT_DOUBLE_EQ(rounded.layer().cornerRadius, 22.0);
    // The radius must follow a resize made after showing: 60 high gives 30, not the 22 taken at
    // 44.
    rounded.resize(120, 60);
    EXPECT_DOUBLE_EQ(rounded.layer().cornerRadius, 30.0);
    EXPECT_TRUE(rounded.layer().masksToBounds);

    BorderedButton bordered(QStringLiteral("Export"));
    bordered.resize(100, 44);
    bordered.show();
    bordered.resize(300, 90);
    EXPECT_DOUBLE_EQ(bordered.layer().cornerRadius, 4.0);
    EXPECT_DOUBLE_EQ(bordered.layer().borderWidth, 1.0);
    EXPECT_EQ(bordered.layer().borderColor, QColor(Qt::white));

    RoundedView view;
    view.resize(200, 50);
    view.show();
    EXPECT_DOUBLE_EQ(view.layer().cornerRadius, 25.0);

    BorderedView plain;
    EXPECT_DOUBLE_EQ(plain.layer().borderWidth, 1.0);
    EXPECT_EQ(plain.layer().borderColor, QColor(170, 170, 170));

    CircleButton circle(QStringLiteral("Start recording"));
    circle.resize(70, 70);
    circle.show();
    EXPECT_DOUBLE_EQ(circle.layer().cornerRadius, 35.0);
    EXPECT_TRUE(circle.wordWrap());
    EXPECT_EQ(circle.accessibleName().isEmpty() ? circle.text() : circle.accessibleName(),
              QStringLiteral("Start recording"));
}
