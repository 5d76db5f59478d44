#pragma once

#include "ui/vault/ItemIndex.h"

#include <QFrame>
#include <QList>

#include <memory>

class QLabel;
class QVBoxLayout;

namespace tamrel::ui {

class ScreenContext;
class VaultState;

// The vault page's panel of items that automatic saving created and that wait for the user: a warning-
// tinted panel with its heading, the number of items, a description and one row per item (avatar, name,
// the username or the card's last digits, and a "Review and finish saving" button that is disabled
// offline). The list is short by nature, so each row is a widget with a real, focusable button. Main
// thread only; `state` and `context` outlive it.
class ReviewBlock : public QFrame
{
    Q_OBJECT

public:
    ReviewBlock(VaultState& state, ScreenContext& context, QWidget* parent = nullptr);

    // The items to review, newest first (positions in `index`); rows are rebuilt only when they change.
    void setRows(std::shared_ptr<const ItemIndex> index, const QList<int>& rows);
    // The item of an entry could not be read: said inside the panel until the rows change.
    void showError(const QString& text);

    // The muted line under an entry's name: a login's username; a card's or bank account's "•••• " and last
    // digits when it has any, else its subtitle. Pure.
    static QString entryLine(const engine::ItemSummary& item);

Q_SIGNALS:
    void reviewRequested(const QString& id);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void retranslate();
    void applyOffline();
    void applyWidth();
    void drawAvatars();
    // The entry's button beside its name on wide windows, under it on narrow ones.
    void placeAction(QFrame* entry);

    VaultState& m_state;
    ScreenContext& m_context;
    std::shared_ptr<const ItemIndex> m_index;
    QList<int> m_rows;
    QList<QPair<QString, qint64>> m_shown; // id and version of each row drawn
    QLabel* m_heading = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_description = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QList<QFrame*> m_entries;
    bool m_narrow = false;
};

} // namespace tamrel::ui
