#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace tamrel::ui {

class ItemList;
class PageHeader;
class ScreenContext;
class VaultState;

// The "teams" tab: header, the note on where teams are managed, then one block per shared collection in
// the order of the list: its name, a count badge, a "read only" badge when not editable, and its items that
// match the vault page's search, in the current order. Main thread only; `state` and `context` outlive it.
class TeamsPage : public QWidget
{
    Q_OBJECT

public:
    TeamsPage(VaultState& state, ScreenContext& context, QWidget* parent = nullptr);

    void setOpenId(const QString& id);
    QList<ItemList*> lists() const { return m_lists; }

Q_SIGNALS:
    void openItem(const QString& id);

private:
    void rebuild();

    VaultState& m_state;
    ScreenContext& m_context;
    PageHeader* m_header = nullptr;
    QLabel* m_manage = nullptr;
    QWidget* m_blocks = nullptr;
    QVBoxLayout* m_blockColumn = nullptr;
    QList<ItemList*> m_lists;
    QString m_openId;
};

} // namespace tamrel::ui
