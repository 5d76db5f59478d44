#pragma once

#include <QWidget>

namespace tamrel::ui {

class Dictionary;

// The 10 px dot of an item's importance level, an image for assistive technology labelled
// `importanceLabel` with the level's name, which is also its tooltip. Main thread only.
class ImportanceDot : public QWidget
{
    Q_OBJECT

public:
    explicit ImportanceDot(QWidget* parent = nullptr);

    // `level`: "normal", "important", "very_important" or "sensitive".
    void setLevel(const QString& level, const Dictionary& texts);

    QSize sizeHint() const override { return {10, 10}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_rank = 0;
};

// The accessible label of a level: `importanceLabel` filled with the level's name.
QString importanceAccessibleName(const QString& level, const Dictionary& texts);

} // namespace tamrel::ui
