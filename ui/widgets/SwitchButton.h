#pragma once

#include <QAbstractButton>

namespace tamrel::ui {

// An on/off switch: a rounded track with a knob that stands at the end side while on (mirrored in
// right-to-left). It is a checkable button, so assistive technology reads it as a checkable control with
// its checked state; Space toggles it. Main thread only.
class SwitchButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit SwitchButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tamrel::ui
