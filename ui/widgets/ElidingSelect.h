#pragma once

#include <QComboBox>

namespace tamrel::ui {

// A select that ends its current text with an ellipsis when the text is wider than its field, instead of
// cutting it at the field's edge; the list keeps the full names. Main thread only.
class ElidingSelect : public QComboBox
{
    Q_OBJECT

public:
    explicit ElidingSelect(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tamrel::ui
