/*
 * Keeps the clock of the entrance animation and turns clicks and keys into signals.
 * restartEntrance starts m_entrance and the 16 ms frame timer; each tick repaints the viewport,
 * and entrance() tells the painting code how far a row has come. The frame timer stops itself once
 * the last staggered row is done.
 */
#include "ui/vault/ItemListView.h"

#include "ui/theme/Motion.h"
#include "ui/vault/ItemListModel.h"

#include <QKeyEvent>
#include <QTimer>

namespace tamrel::ui {

ItemListView::ItemListView(QWidget* parent) : QListView(parent)
{
    setObjectName(QStringLiteral("itemList"));
    setUniformItemSizes(true); // every row of a delegate has one height: layout stays cheap for 10,000 rows
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frames = new QTimer(this);
    m_frames->setInterval(16);
    connect(m_frames, &QTimer::timeout, this, [this] {
        viewport()->update();
        // The last start is at 12 * 35 = 420 ms and a row takes 320 ms, so nothing moves after 740
        // ms.
        if (m_entrance.elapsed() > kEntranceMs + 12 * kStaggerMs)
            m_frames->stop();
    });
    connect(this, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { Q_EMIT openRequested(index.data(ItemListModel::IdRole).toString()); });
}

qreal ItemListView::entrance(int row) const
{
    // Without a running clock, as under reduced motion, rows count as fully entered.
    if (!m_entrance.isValid())
        return 1.0;
    // Row 2 starts at 70 ms, so 230 ms in it stands at 160 / 320 = 0.5. Before its start the value
    // would be negative; the bound holds it at 0.
    const qint64 start = qint64(qMin(row, 12)) * kStaggerMs;
    return qBound(0.0, qreal(m_entrance.elapsed() - start) / kEntranceMs, 1.0);
}

void ItemListView::restartEntrance()
{
    if (reducedMotion()) {
        m_entrance.invalidate();
        return;
    }
    m_entrance.start();
    m_frames->start();
}

void ItemListView::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        Q_EMIT openRequested(currentIndex().data(ItemListModel::IdRole).toString());
        return;
    }
    const QString text = event->text();
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Shortcuts and the space key are not typed text here and go on to QListView.
    if (!command && !text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace()) {
        Q_EMIT textTyped(text);
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace tamrel::ui

#include "moc_ItemListView.cpp"
