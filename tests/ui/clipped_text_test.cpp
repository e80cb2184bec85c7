#include "tests/support/screenshot/clipped_text.h"

#include "platform/ui/view.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QWidget>

// The screenshot check is only worth its silence if it speaks up: each kind of widget it reads, cut and
// whole.
TEST(ClippedText, FindsEachKindOfCutTextAndPassesWholeOnes)
{
    QWidget root;
    root.resize(600, 400);
    const QString longText = QStringLiteral("A text far too long for forty pixels");

    auto* cutLabel = new QLabel(longText, &root);
    cutLabel->setGeometry(0, 0, 40, 30);
    auto* wholeLabel = new QLabel(QStringLiteral("Hi"), &root);
    wholeLabel->setGeometry(0, 40, 200, 30);
    auto* cutWrapped = new QLabel(longText, &root);
    cutWrapped->setWordWrap(true);
    cutWrapped->setGeometry(0, 80, 60, 20);
    auto* longWord = new QLabel(QStringLiteral("Unbreakable_name_much_wider_than_the_label.m4a"), &root);
    longWord->setWordWrap(true);
    longWord->setGeometry(300, 0, 80, 200);
    auto* cutBox = new QCheckBox(longText, &root);
    cutBox->setGeometry(0, 120, 50, 30);
    auto* cutButton = new platform::ui::Button(longText, &root);
    cutButton->setGeometry(0, 160, 50, 30);
    auto* wholeButton = new platform::ui::Button(QStringLiteral("OK"), &root);
    wholeButton->setGeometry(0, 200, 120, 30);
    auto* hiddenCut = new QLabel(longText, &root);
    hiddenCut->setGeometry(0, 240, 10, 30);
    hiddenCut->hide();
    root.show();

    const QStringList found = testing_support::clippedTexts(root);
    EXPECT_EQ(found.size(), 5) << found.join(QLatin1Char('\n')).toStdString();
    for (const char* kind : {"QLabel", "QCheckBox", "platform::ui::Button"})
        EXPECT_TRUE(found.filter(QString::fromLatin1(kind)).size() >= 1) << kind;
    EXPECT_TRUE(found.filter(QStringLiteral("\"Hi\"")).isEmpty());
    EXPECT_TRUE(found.filter(QStringLiteral("\"OK\"")).isEmpty());
}

// Contrast by relative luminance: the two ends of the scale, and the colours the app's buttons stand on.
TEST(TitleContrast, RatiosAndTheTitleColourChosenForABackground)
{
    EXPECT_NEAR(platform::ui::contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(platform::ui::contrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
    EXPECT_NEAR(platform::ui::contrastRatio(QColor(142, 142, 147), QColor(142, 142, 147)), 1.0, 1e-9);
    struct Case
    {
        QColor background;
        double whiteRatio;
        QColor title;
    };
    const Case cases[] = {
        {QColor(255, 149, 0), 2.2, Qt::black},   // orange
        {QColor(255, 59, 48), 3.5, Qt::black},   // red
        {QColor(142, 142, 147), 3.3, Qt::black}, // grey
        {QColor(49, 118, 184), 4.8, Qt::white},  // blue
        {QColor(230, 0, 0), 4.8, Qt::white},     // deep red
        {QColor(20, 20, 24), 18.4, Qt::white},   // near black
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.background.name().toStdString());
        EXPECT_NEAR(platform::ui::contrastRatio(Qt::white, c.background), c.whiteRatio, 0.05);
        EXPECT_EQ(platform::ui::readableTitleColor(c.background), c.title);
        EXPECT_GE(platform::ui::contrastRatio(platform::ui::readableTitleColor(c.background), c.background),
                  4.5);
    }
}

// The screenshot check of faint titles: a faint small title is found; a readable one, a large bold one at
// 3:1, a disabled one, one without a background of its own and a hidden one are not.
TEST(TitleContrast, FindsFaintTitlesOnly)
{
    QWidget root;
    root.resize(400, 400);
    const QColor orange(236, 94, 50); // white on it: 3.4:1
    const auto button = [&](const QString& title, int y, int pixels, bool bold) {
        auto* b = new platform::ui::Button(title, &root);
        b->layer().background = orange;
        QFont font = b->font();
        font.setPixelSize(pixels);
        font.setBold(bold);
        b->setFont(font);
        b->setGeometry(0, y, 300, 40);
        return b;
    };
    button(QStringLiteral("Faint"), 0, 16, false);
    button(QStringLiteral("Large"), 50, 19, true);
    button(QStringLiteral("Readable"), 100, 16, false)->setTitleColor(Qt::black);
    button(QStringLiteral("Disabled"), 150, 16, false)->setEnabled(false);
    button(QStringLiteral("Clear"), 200, 16, false)->layer().background = Qt::transparent;
    button(QStringLiteral("Hidden"), 250, 16, false)->hide();
    root.show();

    const QStringList found = testing_support::hardToReadTitles(root);
    ASSERT_EQ(found.size(), 1) << found.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(found[0].contains(QStringLiteral("\"Faint\""))) << found[0].toStdString();
    EXPECT_TRUE(found[0].contains(QStringLiteral("3.4:1, needs 4.5:1"))) << found[0].toStdString();
}
