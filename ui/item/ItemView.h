#pragma once

#include "crypto/SectionList.h"
#include "engine/ItemViews.h"

#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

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
class ScreenContext;

// The drawer's view of one item: loads its detail, shows the kind's non-empty fields with secrets masked
// until revealed, copies stored values through the host, and edits or deletes (after a confirmation) unless
// the item is a read-only shared one. `brands` (may be null) outlives it. It reports to the frame and never changes the
// pane itself. Main thread only; `context`, `engine` and `bridge` outlive it.
class ItemView : public QWidget
{
    Q_OBJECT

public:
    ItemView(ScreenContext& context, engine::VaultEngine& engine, bridge::HostBridge& bridge,
             engine::ItemSummary summary, crypto::SectionList sections, const BrandTable* brands,
             QWidget* parent = nullptr);

    // The loaded detail; nothing while loading or when it could not be read.
    const std::optional<engine::ItemDetail>& detail() const { return m_detail; }

Q_SIGNALS:
    void loaded();
    void editRequested(const engine::ItemDetail& detail);
    void deleted();
    // The delete met a newer version: the frame refreshes and draws the view again.
    void conflict();
    void failed(const QString& text);

private:
    QCoro::Task<> load();
    QCoro::Task<> deleteItem();
    QCoro::Task<> copyValue(QString value);
    void render();
    QWidget* confirmation();
    QWidget* fieldRow(const QString& key, const QString& value);

    ScreenContext& m_context;
    engine::VaultEngine& m_engine;
    bridge::HostBridge& m_bridge;
    engine::ItemSummary m_summary;
    crypto::SectionList m_sections;
    const BrandTable* m_brands; // null until the brand table loaded: the avatar is a letter then
    bool m_loading = true;
    std::optional<engine::ItemDetail> m_detail;
    std::optional<QJsonObject> m_data; // the detail's data as parseItem reads it
    QSet<QString> m_revealed;
    QString m_status;
    bool m_confirming = false;
    bool m_deleting = false;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_layout = nullptr;
};

} // namespace tamrel::ui
