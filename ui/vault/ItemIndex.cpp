/*
 * Does the costly text work once, in the constructor: each row's fields are folded into one shared
 * search buffer and its name becomes a collation key. matches() then looks only at a row's slice
 * of that buffer, and order() sorts row numbers with lessThan() and keeps the result for each
 * mode. Keys passed to matches() should come from searchKey(), which folds by the same locale.
 */
#include "ui/vault/ItemIndex.h"

#include <algorithm>
#include <numeric>

namespace tamrel::ui {
namespace {

// Any language other than "ar" is folded by English rules.
QLocale pageLocale(const QString& lang)
{
    return QLocale(lang == QLatin1String("ar") ? QStringLiteral("ar") : QStringLiteral("en"));
}

// QCollator offers case-insensitivity but not base strength: marks (accents, Arabic short vowels) are
// removed first so that they are ignored too.
QString withoutMarks(const QString& text)
{
    bool plain = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            plain = false;
            break;
        }
    }
    // Pure ASCII holds no marks, so it skips the decomposition and the copy.
    if (plain)
        return text;
    // Decomposition splits "é" into "e" and a combining accent, which the loop then drops; without
    // it the precomposed letter would stay whole.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString result;
    result.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            result.append(c);
    }
    return result;
}

} // namespace

ItemIndex::ItemIndex(QList<engine::ItemSummary> items, const QString& lang)
    : m_items(std::move(items)), m_lang(lang), m_locale(pageLocale(lang))
{
    const QCollator collator = nameCollator(lang);
    m_nameKeys.reserve(std::size_t(m_items.size()));
    m_starts.reserve(std::size_t(m_items.size()) + 1);
    m_facts.reserve(std::size_t(m_items.size()));
    const QChar separator = u'\n';
    QString fields;
    for (const engine::ItemSummary& item : m_items) {
        fields.clear();
        fields.append(item.name).append(separator).append(item.subtitle).append(separator).append(item.url);
        fields.append(separator).append(item.vault.value_or(QString())).append(separator);
        // The offset is taken from the folded buffer, since lower-casing can change a text's
        // length.
        m_starts.push_back(m_haystacks.size());
        m_haystacks.append(m_locale.toLower(fields));
        m_nameKeys.push_back(collator.sortKey(withoutMarks(item.name)));
        m_facts.push_back({item.kind, item.favorite, item.needsReview, item.vault.has_value()});
    }
    // One closing offset lets the last row find its end in the same way as the others.
    m_starts.push_back(m_haystacks.size());
    m_haystacks.squeeze();
}

QString ItemIndex::searchKey(const QString& text) const
{
    return m_locale.toLower(text.trimmed());
}

bool ItemIndex::matches(int row, const QString& key) const
{
    if (key.isEmpty())
        return true;
    const auto start = m_starts[std::size_t(row)];
    // With starts 0 and 12 the slice is the first 11 characters, without the closing line feed.
    const QStringView haystack = QStringView(m_haystacks).sliced(start, m_starts[std::size_t(row) + 1] - start - 1);
    if (!key.contains(u'\n'))
        return haystack.contains(key);
    // A key that spans the separator must not match across two fields.
    const engine::ItemSummary& item = m_items.at(row);
    for (const QString& field : {item.name, item.subtitle, item.url, item.vault.value_or(QString())}) {
        if (m_locale.toLower(field).contains(key))
            return true;
    }
    return false;
}

// Importance compares rank, then date, then name; Default goes straight to the name. Higher ranks
// and later dates come first, and dates are compared as plain text. The id settles remaining ties,
// so equal names keep a fixed order between refreshes.
bool ItemIndex::lessThan(int a, int b, SortMode mode) const
{
    const engine::ItemSummary& left = m_items.at(a);
    const engine::ItemSummary& right = m_items.at(b);
    if (mode == SortMode::Importance) {
        const int rankLeft = importanceRank(left.importance), rankRight = importanceRank(right.importance);
        if (rankLeft != rankRight)
            return rankLeft > rankRight;
    }
    if (mode != SortMode::Default) {
        const int byDate = QString::compare(left.updatedAt, right.updatedAt);
        if (byDate != 0)
            return byDate > 0;
    }
    const int byName = m_nameKeys[std::size_t(a)].compare(m_nameKeys[std::size_t(b)]);
    if (byName != 0)
        return byName < 0;
    return left.id < right.id;
}

const QList<int>& ItemIndex::order(SortMode mode) const
{
    // The mode's numeric value picks one of three cache slots, so a further mode needs a larger
    // array.
    std::optional<QList<int>>& cached = m_orders[std::size_t(mode)];
    if (!cached) {
        QList<int> rows(m_items.size());
        std::iota(rows.begin(), rows.end(), 0);
        std::stable_sort(rows.begin(), rows.end(), [this, mode](int a, int b) { return lessThan(a, b, mode); });
        cached = std::move(rows);
    }
    return *cached;
}

} // namespace tamrel::ui
