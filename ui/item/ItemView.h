#pragma once

#include "crypto/SectionList.h"
#include "engine/Item.h"
#include "engine/ItemViews.h"

#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tamrel::engine {
class VaultEngine;
}

namespace tamrel::bridge {
class HostBridge;
}

namespace tamrel::ui {

class BrandTable;
class ImportanceDot;
class ItemAvatar;
class OneTimeCodeRow;
class ScreenContext;

// The drawer's view of one item: loads its detail, shows the kind's non-empty fields with secrets masked
// until revealed and a login's current one-time code, copies stored values (and the code) through the host, and edits
// or deletes (after a confirmation) unless the item is a read-only shared one. `brands` (may be null) outlives it. It
// reports to the frame and never changes the pane itself. Its widgets live as long as it does and follow the language,
// theme, status and a reloaded detail in place; only another set of shown fields draws the fields anew. Main thread
// only; `context`, `engine` and `bridge` outlive it.
class ItemView : public QWidget
{
    Q_OBJECT

public:
    ItemView(ScreenContext& context, engine::VaultEngine& engine, bridge::HostBridge& bridge,
             engine::ItemSummary summary, crypto::SectionList sections, const BrandTable* brands,
             QWidget* parent = nullptr);

    // The loaded detail; nothing while loading or when it could not be read.
    const std::optional<engine::ItemDetail>& detail() const { return m_detail; }

    // Reads the item again (a sync changed it) and shows it in the same widgets; `summary`, when given, is the
    // list's newer summary of it.
    void reload(std::optional<engine::ItemSummary> summary = std::nullopt);

    // Where one-time codes take the time from (milliseconds since the epoch); the system clock unless set.
    void setClock(std::function<qint64()> clock);

Q_SIGNALS:
    void loaded();
    void editRequested(const engine::ItemDetail& detail);
    void deleted();
    // The delete met a newer version: the frame refreshes and draws the view again.
    void conflict();
    void failed(const QString& text);

private:
    // One shown field: its caption and value, with reveal and copy buttons as the field asks.
    struct FieldRow
    {
        QString key;
        QLabel* caption = nullptr;
        QLabel* value = nullptr;
        QPushButton* reveal = nullptr;
        QPushButton* copy = nullptr;
    };

    QCoro::Task<> load();
    QCoro::Task<> deleteItem();
    QCoro::Task<> copyValue(QString value);
    void buildContent();
    void showActions(bool shown);
    QFrame* buildConfirmation(QWidget* parent);
    void buildFields(const QStringList& keys);
    FieldRow fieldRow(const QString& key, QWidget* parent);
    QStringList shownKeys() const;
    void showState();
    void showField(const FieldRow& row);

    ScreenContext& m_context;
    engine::VaultEngine& m_engine;
    bridge::HostBridge& m_bridge;
    engine::ItemSummary m_summary;
    crypto::SectionList m_sections;
    const BrandTable* m_brands; // null until the brand table loaded: the avatar is a letter then
    bool m_loading = true;
    std::optional<engine::ItemDetail> m_detail;
    std::optional<engine::Item> m_data; // the detail's item as parseItem reads it
    QSet<QString> m_revealed;
    QString m_status;
    bool m_confirming = false;
    bool m_deleting = false;

    QLabel* m_loadingText = nullptr;
    QLabel* m_missing = nullptr;
    QWidget* m_content = nullptr; // everything of a loaded item
    QVBoxLayout* m_contentLayout = nullptr;
    ItemAvatar* m_avatar = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_kindLine = nullptr;
    ImportanceDot* m_dot = nullptr;
    QLabel* m_importanceLine = nullptr;
    QLabel* m_readOnly = nullptr;
    QWidget* m_actions = nullptr; // edit, delete and its confirmation; none for a read-only item
    QPushButton* m_edit = nullptr;
    QPushButton* m_delete = nullptr;
    QFrame* m_confirm = nullptr;
    QLabel* m_confirmText = nullptr;
    QPushButton* m_confirmYes = nullptr;
    QPushButton* m_confirmCancel = nullptr;
    QWidget* m_fieldsBody = nullptr;
    QStringList m_fieldKeys; // the keys m_fieldsBody shows, in order
    QList<FieldRow> m_rows;
    OneTimeCodeRow* m_codeRow = nullptr; // a login's one-time code, when it has a secret
    std::function<qint64()> m_clock;
    QLabel* m_statusText = nullptr;
};

} // namespace tamrel::ui
