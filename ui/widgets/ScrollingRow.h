#pragma once

#include <QScrollArea>

namespace tamrel::ui {

class ScrollCue;

// One row of controls that scrolls sideways when it is wider than the room it has, without a scroll bar:
// a cue (a fade with a chevron, children "scrollCueStart" and "scrollCueEnd") stands at each side where
// more of the row waits, and clicking it scrolls that way. The vertical wheel scrolls the row too, and
// focus moving onto a hidden control brings it into view, as does the row's checked button (its current
// choice) when it is shown and resized. Main thread only.
class ScrollingRow : public QScrollArea
{
    Q_OBJECT

public:
    // `content` becomes the scrolled widget, owned by the row.
    explicit ScrollingRow(QWidget* content, QWidget* parent = nullptr);

    // Scrolls the checked button into view once the content's layout has settled; call after choosing.
    void revealCurrent();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeCues();
    void scrollBy(int pixels);
    void scrollToCurrent();

    ScrollCue* m_startCue = nullptr;
    ScrollCue* m_endCue = nullptr;
};

} // namespace tamrel::ui
