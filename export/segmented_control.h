#pragma once

#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QHBoxLayout;

namespace OVBasePackage {

// A row of segments of which one is selected (the platform's segmented control). Each segment is a button
// with the segment's title as its accessible name, reachable with the keyboard. Only the user's choice emits
// valueChanged(); setSelectedSegmentIndex() does not. Main thread.
class SegmentedControl : public QWidget
{
    Q_OBJECT

public:
    explicit SegmentedControl(const QStringList& titles = {}, QWidget* parent = nullptr);

    int numberOfSegments() const;
    void setTitleForSegment(const QString& title, int segment);
    QString titleForSegment(int segment) const;
    int selectedSegmentIndex() const;
    void setSelectedSegmentIndex(int segment);
    // Chooses a segment as a tap on it does.
    void tapSegment(int segment);

signals:
    void valueChanged();

private:
    QButtonGroup* group_;
    QHBoxLayout* layout_;
};

} // namespace OVBasePackage
