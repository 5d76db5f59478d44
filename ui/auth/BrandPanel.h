#pragma once

#include <QLabel>
#include <QList>
#include <QWidget>

namespace tamrel::ui {

class ScreenContext;

// The start column of the sign-in layout on wide windows: the logo with its company line, the promise of
// the product with its three points behind check marks, and the brand line, in white on the deep green
// with a faint dot grid.
class BrandPanel : public QWidget
{
    Q_OBJECT

public:
    explicit BrandPanel(ScreenContext& context, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void retranslate();

    ScreenContext& m_context;
    QLabel* m_title;
    QLabel* m_text;
    QList<QLabel*> m_points;
    QLabel* m_brandLine;
};

} // namespace tamrel::ui
