#include "engine/OfflineCopyRecord.h"

#include "engine/ApiShapes.h"
#include "engine/OrderedJsonObject.h"
#include "engine/Shape.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tamrel::engine {
namespace {

const Shape& itemListShape()
{
    static const Shape shape = Shape::listOf(serverItemRecordShape());
    return shape;
}

const Shape& offlineCopyShape()
{
    static const Shape shape = Shape::record(
        {required(QStringLiteral("format"), Shape::literal(1)), required(QStringLiteral("deviceId"), Shape::uuid()),
         required(QStringLiteral("email"), Shape::string(0, 254)),
         required(QStringLiteral("revision"),
                  Shape::integer().where([](const QJsonValue& value) { return value.toDouble() >= 0; })),
         required(QStringLiteral("vaultKey"), vaultKeyRecordShape()),
         required(QStringLiteral("items"), itemListShape()),
         optional(QStringLiteral("folders"), Shape::nullOr(folderRecordShape()))},
        true);
    return shape;
}

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Skims JSON text without building anything, to find where the top-level "items" value lies.
class Skimmer
{
public:
    explicit Skimmer(const QByteArray& text) : m_data(text.constData()), m_size(text.size()) {}

    // The byte range [begin, end) of the top-level "items" value; nothing when the text is not an object
    // whose members skim cleanly, or when "items" is missing, repeated or written with escapes.
    std::optional<std::pair<qsizetype, qsizetype>> itemsRange()
    {
        skipSpace();
        if (!take('{'))
            return std::nullopt;
        std::optional<std::pair<qsizetype, qsizetype>> found;
        skipSpace();
        if (take('}'))
            return std::nullopt;
        for (;;) {
            const std::optional<QByteArrayView> key = memberKey();
            if (!key)
                return std::nullopt;
            skipSpace();
            if (!take(':'))
                return std::nullopt;
            skipSpace();
            const qsizetype valueBegin = m_at;
            if (!skipValue())
                return std::nullopt;
            if (*key == "items") {
                if (found)
                    return std::nullopt;
                found = std::pair(valueBegin, m_at);
            }
            skipSpace();
            if (take('}'))
                break;
            if (!take(','))
                return std::nullopt;
        }
        skipSpace();
        if (m_at != m_size)
            return std::nullopt;
        return found;
    }

    // Where the top-level key "items" begins, skimming only the members before it, so the text may stop
    // anywhere after that key. Nothing when the text up to there is no object's start, or when a key before
    // it is written with escapes.
    std::optional<qsizetype> itemsKeyOffset()
    {
        skipSpace();
        if (!take('{'))
            return std::nullopt;
        for (;;) {
            skipSpace();
            const qsizetype keyBegin = m_at;
            const std::optional<QByteArrayView> key = memberKey();
            if (!key)
                return std::nullopt;
            if (*key == "items")
                return keyBegin;
            skipSpace();
            if (!take(':'))
                return std::nullopt;
            skipSpace();
            if (!skipValue())
                return std::nullopt;
            skipSpace();
            if (!take(','))
                return std::nullopt;
        }
    }

private:
    // The next member's key, written without escapes (a key with escapes could spell "items" unseen).
    std::optional<QByteArrayView> memberKey()
    {
        skipSpace();
        const qsizetype keyBegin = m_at;
        if (!skipString())
            return std::nullopt;
        const QByteArrayView key(m_data + keyBegin + 1, m_at - keyBegin - 2);
        if (key.contains('\\'))
            return std::nullopt;
        return key;
    }

    bool take(char c)
    {
        if (m_at < m_size && m_data[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    void skipSpace()
    {
        while (m_at < m_size && isJsonSpace(m_data[m_at]))
            ++m_at;
    }
    bool skipString()
    {
        if (!take('"'))
            return false;
        while (m_at < m_size) {
            const char c = m_data[m_at++];
            if (c == '\\')
                ++m_at;
            else if (c == '"')
                return m_at <= m_size;
        }
        return false;
    }
    // A value's extent only: brackets are balanced and strings closed; the parser judges the rest later.
    bool skipValue()
    {
        if (m_at >= m_size)
            return false;
        if (m_data[m_at] == '"')
            return skipString();
        if (m_data[m_at] != '[' && m_data[m_at] != '{') {
            while (m_at < m_size && !isJsonSpace(m_data[m_at]) && m_data[m_at] != ',' && m_data[m_at] != '}' &&
                   m_data[m_at] != ']')
                ++m_at;
            return true;
        }
        int depth = 0;
        while (m_at < m_size) {
            const char c = m_data[m_at];
            if (c == '"') {
                if (!skipString())
                    return false;
                continue;
            }
            ++m_at;
            if (c == '[' || c == '{')
                ++depth;
            else if ((c == ']' || c == '}') && --depth == 0)
                return true;
        }
        return false;
    }

    const char* m_data;
    qsizetype m_size;
    qsizetype m_at = 0;
};

std::optional<OfflineCopy> copyFromChecked(const QJsonObject& record)
{
    OfflineCopy copy;
    copy.deviceId = record.value(QStringLiteral("deviceId")).toString();
    copy.email = record.value(QStringLiteral("email")).toString();
    copy.revision = record.value(QStringLiteral("revision")).toInteger();
    copy.vaultKey = record.value(QStringLiteral("vaultKey")).toObject();
    copy.items = record.value(QStringLiteral("items")).toArray();
    copy.folders = record.contains(QStringLiteral("folders")) ? record.value(QStringLiteral("folders"))
                                                              : QJsonValue(QJsonValue::Null);
    return copy;
}

std::optional<OfflineCopy> parseWhole(const QByteArray& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isObject())
        return std::nullopt;
    const ShapeResult result = offlineCopyShape().check(document.object());
    if (!result.ok)
        return std::nullopt;
    return copyFromChecked(result.value.toObject());
}

// Appends a string that JSON writes as it stands: printable ASCII without quote or backslash. False, with
// `text` as it was, for any other.
bool appendPlainString(QByteArray& text, const QString& string)
{
    const qsizetype start = text.size();
    text.resize(start + string.size() + 2);
    char* out = text.data() + start;
    *out++ = '"';
    const auto* units = reinterpret_cast<const char16_t*>(string.constData());
    const qsizetype count = string.size();
    qsizetype done = 0;
    bool plain = true;
#if defined(__SSE2__)
    // Sixteen units at a time, narrowed with unsigned saturation: a unit beyond 0xff becomes 0xff, which is
    // not plain either.
    for (; plain && done + 16 <= count; done += 16) {
        const __m128i bytes = _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(units + done)),
                                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + done + 8)));
        const __m128i printable =
            _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(0x1f)), _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x7f)));
        const __m128i special =
            _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')));
        plain = _mm_movemask_epi8(_mm_andnot_si128(special, printable)) == 0xFFFF;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done), bytes);
    }
#endif
    for (; plain && done < count; ++done) {
        const char16_t c = units[done];
        plain = c >= 0x20 && c < 0x7f && c != u'"' && c != u'\\';
        out[done] = char(c);
    }
    out[count] = '"';
    if (!plain)
        text.truncate(start);
    return plain;
}

// Appends an item record as QJsonDocument's compact form would, byte for byte, when every member is a plain
// string, a whole number within ±(2^53 − 1), a boolean or null: what server records hold. False, with `text`
// as it was, for anything else. The general writer escapes and converts every character and builds a text
// per record; this runs over a copy's megabytes on every online unlock.
bool appendPlainRecord(QByteArray& text, const QJsonObject& record)
{
    const qsizetype start = text.size();
    text.append('{');
    for (auto member = record.constBegin(); member != record.constEnd(); ++member) {
        if (member != record.constBegin())
            text.append(',');
        bool written = appendPlainString(text, member.key());
        if (written) {
            text.append(':');
            const QJsonValue value = member.value();
            switch (value.type()) {
            case QJsonValue::String:
                written = appendPlainString(text, value.toString());
                break;
            case QJsonValue::Double:
                // Whole doubles this small print the same as integers.
                written = isSafeInteger(value);
                if (written)
                    text.append(QByteArray::number(qint64(value.toDouble())));
                break;
            case QJsonValue::Bool:
                text.append(value.toBool() ? "true" : "false");
                break;
            case QJsonValue::Null:
                text.append("null");
                break;
            default:
                written = false;
                break;
            }
        }
        if (!written) {
            text.truncate(start);
            return false;
        }
    }
    text.append('}');
    return true;
}

// Records are alike in size, so a few of them tell how long the whole text gets. Reserved once, the text is
// not grown step by step: a step that copies leaves the old buffer behind in the heap, tens of megabytes
// that stay resident beside the records. Too little reserved only means growing as before.
constexpr qsizetype kSampledRecords = 64;

void reserveForAll(QByteArray& text, qsizetype headSize, qsizetype written, qsizetype records, qsizetype tailSize)
{
    const qsizetype perRecord = (text.size() - headSize) / written + 1;
    text.reserve(text.size() + perRecord * (records - written) * 9 / 8 + tailSize + 16);
}

} // namespace

std::optional<OfflineCopy> parseOfflineCopy(const QByteArray& text)
{
    std::optional<OfflineCopy> copy = readOfflineCopy(text);
    if (!copy || !openOfflineCopyItems(*copy))
        return std::nullopt;
    return copy;
}

std::optional<OfflineCopy> readOfflineCopy(QByteArray text)
{
    const std::optional<std::pair<qsizetype, qsizetype>> items = Skimmer(text).itemsRange();
    if (!items || text.at(items->first) != '[')
        return parseWhole(text);
    // The rest of the copy with an empty list in place of the items: checked now, the items later.
    QByteArray rest;
    rest.reserve(text.size() - (items->second - items->first) + 2);
    rest.append(text.constData(), items->first)
        .append("[]")
        .append(text.constData() + items->second, text.size() - items->second);
    std::optional<OfflineCopy> copy = parseWhole(rest);
    if (!copy)
        return copy;
    if (text.isDetached()) {
        // The only holder of the text cuts it down to the items where it lies (dropping the front only moves
        // where it starts) instead of copying tens of megabytes.
        text.truncate(items->second);
        text.remove(0, items->first);
        copy->uncheckedItems = std::move(text);
    } else {
        copy->uncheckedItems = text.sliced(items->first, items->second - items->first);
    }
    return copy;
}

std::optional<OfflineCopy> readOfflineCopyStart(const QByteArray& start)
{
    const std::optional<qsizetype> itemsKey = Skimmer(start).itemsKeyOffset();
    if (!itemsKey)
        return std::nullopt;
    // The members before the items, closed with an empty list in their place: checked as a whole copy is.
    QByteArray members;
    members.reserve(*itemsKey + 16);
    members.append(start.constData(), *itemsKey).append("\"items\":[]}");
    std::optional<OfflineCopy> copy = parseWhole(members);
    if (copy)
        copy->itemsUnread = true;
    return copy;
}

bool openOfflineCopyItems(OfflineCopy& copy)
{
    if (copy.itemsUnread)
        return false;
    if (copy.uncheckedItems.isNull())
        return true;
    const QJsonDocument document = QJsonDocument::fromJson(copy.uncheckedItems);
    if (!document.isArray())
        return false;
    const ShapeResult result = itemListShape().check(document.array());
    if (!result.ok)
        return false;
    copy.items = result.value.toArray();
    copy.uncheckedItems = QByteArray();
    return true;
}

QByteArray offlineCopyJson(const OfflineCopy& copy)
{
    // The items are nearly all of the text. Written one record at a time into the one buffer, they are
    // never held as a second document-sized text, nor copied again into the whole.
    const QByteArray head = OrderedJsonObject()
                                .add(QStringLiteral("format"), 1)
                                .add(QStringLiteral("deviceId"), copy.deviceId)
                                .add(QStringLiteral("email"), copy.email)
                                .add(QStringLiteral("revision"), copy.revision)
                                .add(QStringLiteral("vaultKey"), copy.vaultKey)
                                .toJson();
    const QByteArray tail = OrderedJsonObject().add(QStringLiteral("folders"), copy.folders).toJson();
    QByteArray text;
    text.append(QByteArrayView(head).chopped(1)).append(",\"items\":[");
    for (qsizetype i = 0; i < copy.items.size(); ++i) {
        if (i == kSampledRecords)
            reserveForAll(text, head.size(), i, copy.items.size(), tail.size());
        if (i > 0)
            text.append(',');
        const QJsonValue record = copy.items.at(i);
        if (record.isObject()) {
            const QJsonObject object = record.toObject();
            if (!appendPlainRecord(text, object))
                text.append(QJsonDocument(object).toJson(QJsonDocument::Compact));
        } else {
            const QByteArray wrapped = QJsonDocument(QJsonArray{record}).toJson(QJsonDocument::Compact);
            text.append(QByteArrayView(wrapped).sliced(1, wrapped.size() - 2));
        }
    }
    text.append("],").append(QByteArrayView(tail).sliced(1));
    return text;
}

} // namespace tamrel::engine
