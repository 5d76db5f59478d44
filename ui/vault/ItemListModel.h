#pragma once

#include "ui/vault/ItemIndex.h"

#include <QAbstractListModel>

#include <memory>

namespace tamrel::ui {

// The rows of one item list: positions in an ItemIndex, which the model keeps alive. Cells are derived on
// demand, so only the rows being drawn cost anything. Main thread only.
class ItemListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole, // also Qt::DisplayRole
        KindRole,
        SecondValueRole, // the subtitle
        ThirdValueRole,  // a login's address, else "•••• " + last 4 when there are any
        UpdatedAtRole,   // the raw time stamp
        ImportanceRole,
        FavoriteRole,
        IconRole,
        UrlRole,
        PositionRole, // the row's position in the list, for the entrance animation
    };

    explicit ItemListModel(QObject* parent = nullptr);

    // Replaces the rows; a reset only when they differ.
    void setRows(std::shared_ptr<const ItemIndex> index, QList<int> rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const engine::ItemSummary& item(int row) const { return m_index->at(m_rows.at(row)); }
    // Whether `rows` of `index` are the items listed now, in the same order (a refresh that changed
    // nothing visible).
    bool listsSameItems(const ItemIndex& index, const QList<int>& rows) const;
    // The row of an item id, or -1.
    int rowOf(const QString& id) const;

private:
    std::shared_ptr<const ItemIndex> m_index = std::make_shared<ItemIndex>();
    QList<int> m_rows;
};

// The third value of a row (see ThirdValueRole).
QString thirdValue(const engine::ItemSummary& item);

} // namespace tamrel::ui
