#include "tests/support/screenshot/clipped_text.h"

#include "platform/ui/view.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QWidget>

// The screenshot check is only worth its silence if it speaks up: each kind of widget it reads, cut and whole.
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
