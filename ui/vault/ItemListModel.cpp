/*
 * Presents positions in a shared ItemIndex to Qt views as rows. setRows installs an index and its
 * positions as one pair, and reads go through item(), which looks the row up in the positions and
 * the result up in the index. Cell values are not stored, so a read reflects the pair set last. A
 * row number holds until the next reset; an item id outlives it, and rowOf turns the id back into
 * a row.
 */
#include "ui/vault/ItemListModel.h"

namespace tamrel::ui {

QString thirdValue(const engine::ItemSummary& item)
{
    if (item.kind == engine::ItemKind::Login)
        return item.url;
    // A last4 of "1234" gives "•••• 1234"; without digits the value is empty, not a bare row of
    // dots.
    return item.last4.isEmpty() ? QString() : QStringLiteral("•••• ") + item.last4;
}

ItemListModel::ItemListModel(QObject* parent) : QAbstractListModel(parent) {}

void ItemListModel::setRows(std::shared_ptr<const ItemIndex> index, QList<int> rows)
{
    // The index pointers are compared, not the items: a new index object resets the model even
    // when its rows are equal.
    if (index == m_index && rows == m_rows)
        return;
    // Positions have a meaning in their own index alone, so both change inside one reset and no
    // view reads a mixed pair.
    beginResetModel();
    m_index = std::move(index);
    m_rows = std::move(rows);
    endResetModel();
}

int ItemListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

bool ItemListModel::listsSameItems(const ItemIndex& index, const QList<int>& rows) const
{
    if (rows.size() != m_rows.size())
        return false;
    // The equal sizes keep item(row) in range. Ids alone count, so a renamed item is still the
    // same one.
    for (qsizetype row = 0; row < rows.size(); ++row) {
        if (index.at(rows[row]).id != item(int(row)).id)
            return false;
    }
    return true;
}

int ItemListModel::rowOf(const QString& id) const
{
    for (int row = 0; row < m_rows.size(); ++row) {
        if (item(row).id == id)
            return row;
    }
    return -1;
}

QVariant ItemListModel::data(const QModelIndex& index, int role) const
{
    // item() does not check its row, so a stale index ends here with an empty value.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const engine::ItemSummary& summary = item(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case NameRole:
        return summary.name;
    case IdRole:
        return summary.id;
    case KindRole:
        return engine::toWord(summary.kind);
    case SecondValueRole:
        return summary.subtitle;
    case ThirdValueRole:
        return thirdValue(summary);
    case UpdatedAtRole:
        return summary.updatedAt;
    case ImportanceRole:
        return summary.importance;
    case FavoriteRole:
        return summary.favorite;
    case IconRole:
        return summary.icon;
    case UrlRole:
        return summary.url;
    case PositionRole:
        return index.row();
    default:
        return {};
    }
}

QHash<int, QByteArray> ItemListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(IdRole, "id");
    names.insert(NameRole, "name");
    names.insert(KindRole, "kind");
    names.insert(SecondValueRole, "secondValue");
    names.insert(ThirdValueRole, "thirdValue");
    names.insert(UpdatedAtRole, "updatedAt");
    names.insert(ImportanceRole, "importance");
    names.insert(FavoriteRole, "favorite");
    names.insert(IconRole, "icon");
    names.insert(UrlRole, "url");
    return names;
}

} // namespace tamrel::ui

#include "moc_ItemListModel.cpp"
