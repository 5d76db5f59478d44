#pragma once

#include <QFrame>

#include <memory>

class QLabel;
class QModelIndex;

namespace tamrel::ui {

class ItemCardDelegate;
class ItemIndex;
class ItemListModel;
class ItemListView;
class ItemTableDelegate;
class ScreenContext;
class VaultState;

// One list of items in a card: column headings (chosen by the first item's kind) over the rows on windows
// 768 px wide and wider, cards below that, and a dashed box with a text when there are no rows. One model,
// one view, two delegates. The list is as tall as its rows and leaves scrolling to the page around it, so a
// page never shows two scroll bars. Main thread only; `state` and `context` outlive it.
class ItemList : public QFrame
{
    Q_OBJECT

public:
    ItemList(VaultState& state, ScreenContext& context, QWidget* parent = nullptr);
    ~ItemList() override;

    // The rows (positions in `index`) and the text shown when there are none.
    void setRows(std::shared_ptr<const ItemIndex> index, const QList<int>& rows, const QString& emptyText);
    // The open item's row is drawn selected.
    void setOpenId(const QString& id);

    ItemListView* view() const { return m_view; }
    ItemListModel* model() const { return m_model; }
    bool isTable() const { return m_table; }

Q_SIGNALS:
    void openRequested(const QString& id);
    void textTyped(const QString& text);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyLayout();
    void retranslate();
    void placeHeadings();
    void fitHeight();
    void revealRow(const QModelIndex& index);

    VaultState& m_state;
    ScreenContext& m_context;
    ItemListModel* m_model = nullptr;
    ItemListView* m_view = nullptr;
    ItemTableDelegate* m_tableDelegate = nullptr;
    ItemCardDelegate* m_cardDelegate = nullptr;
    QWidget* m_headings = nullptr;
    QList<QLabel*> m_headingLabels;
    QWidget* m_card = nullptr;
    QLabel* m_empty = nullptr;
    QString m_openId;
    bool m_table = true;
    bool m_layoutApplied = false;
};

} // namespace tamrel::ui
