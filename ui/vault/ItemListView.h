#pragma once

#include <QElapsedTimer>
#include <QListView>

class QTimer;

namespace tamrel::ui {

// The list view of item rows. Rows enter with a short animation (each fades in while rising 6 px over
// 0.32 s, 35 ms after the one before, positions past 12 counting as 12) unless the desktop asks for
// reduced motion. Enter or a click opens the current row; printable text typed into the list is handed on
// (to the search box) instead of searching the rows. Main thread only.
class ItemListView : public QListView
{
    Q_OBJECT

public:
    explicit ItemListView(QWidget* parent = nullptr);

    // 0..1: how far the entrance of `row` has come.
    qreal entrance(int row) const;
    // Plays the entrance again (after the list changed).
    void restartEntrance();

    static constexpr int kEntranceMs = 320;
    static constexpr int kStaggerMs = 35;

Q_SIGNALS:
    void openRequested(const QString& id);
    void textTyped(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QElapsedTimer m_entrance;
    QTimer* m_frames = nullptr;
};

} // namespace tamrel::ui
