#pragma once

#include <QWidget>

namespace tamrel::ui {

// A row of progress marks, one per page: the current one a wide bar in the primary colour, the others small
// dots, starting at the reading start side. A picture: it takes no focus; its owner gives it the accessible
// name that says the same in words. Main thread only.
class ProgressMarks : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressMarks(QWidget* parent = nullptr);

    void setProgress(int current, int count);
    void setDark(bool dark);
    int current() const { return m_current; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_current = 0;
    int m_count = 0;
    bool m_dark = false;
};

} // namespace tamrel::ui
