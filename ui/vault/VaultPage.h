#pragma once

#include "engine/ItemKind.h"
#include "ui/vault/SectionBar.h"

#include <QHash>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QAction;
class QButtonGroup;

namespace tamrel::ui {

class ItemList;
class PageHeader;
class ReviewBlock;
class ScreenContext;
class ScrollingRow;
class VaultState;

// The "vault" tab: header with the item count, search box, sort select and add button; kind tabs with
// counts; the section bar; the block of items to review; the item list of the shown list or its empty
// text. Main thread only; `state` and `context` outlive it.
class VaultPage : public QWidget
{
    Q_OBJECT

public:
    VaultPage(VaultState& state, ScreenContext& context, SectionEditor editor, QWidget* parent = nullptr);

    // The open item's row is drawn selected.
    void setOpenId(const QString& id);
    ItemList* list() const { return m_list; }
    QLineEdit* searchBox() const { return m_search; }
    ReviewBlock* reviewBlock() const { return m_review; }

Q_SIGNALS:
    void openItem(const QString& id);
    // "Review and finish saving" on an item of the review block.
    void reviewItem(const QString& id);
    // "Add": the current kind tab and the section for new items.
    void addItem(tamrel::engine::ItemKind kind, const QString& folderId);
    void sectionsChanged(const crypto::SectionList& sections, const QString& selected);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showListing();
    void retranslate();
    void applyTheme();
    void applyWidth();

    VaultState& m_state;
    ScreenContext& m_context;
    PageHeader* m_header = nullptr;
    QLineEdit* m_search = nullptr;
    QAction* m_magnifier = nullptr;
    QAction* m_clear = nullptr;
    QComboBox* m_sort = nullptr;
    QPushButton* m_add = nullptr;
    QWidget* m_kindTabs = nullptr;
    ScrollingRow* m_kindRow = nullptr;
    QWidget* m_sortRow = nullptr;
    QButtonGroup* m_kindGroup = nullptr;
    QHash<QString, QPushButton*> m_kindButtons;
    QHash<QString, QLabel*> m_kindCounts;
    SectionBar* m_sections = nullptr;
    ReviewBlock* m_review = nullptr;
    ItemList* m_list = nullptr;
    QString m_sectionForNew;
};

} // namespace tamrel::ui
