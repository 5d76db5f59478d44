#include "cli/ItemListOutput.h"

#include "cli/TerminalText.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tamrel::cli {
namespace {

// Written to the stream whenever this much has gathered: large enough to make the stream's own work
// negligible, small enough to stay in the cache.
constexpr qsizetype kChunkUnits = 32 * 1024;

void flushIfFull(QTextStream& out, QString& chunk)
{
    if (chunk.size() < kChunkUnits)
        return;
    out << chunk;
    // Keeps the capacity for the next chunk.
    chunk.resize(0);
}

// Whether `text` needs none of the JSON writer's escapes: no control character, quote or backslash, and no
// surrogate (a lone one is escaped, a pair is left to the writer as well so both agree on it).
bool plainJsonText(QStringView text)
{
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        if (unit < 0x20 || unit == u'"' || unit == u'\\' || (unit >= 0xd800 && unit <= 0xdfff))
            return false;
    }
    return true;
}

void appendJsonString(QString& out, const QString& text)
{
    if (plainJsonText(text)) {
        out.append(u'"').append(text).append(u'"');
        return;
    }
    // Rare: the JSON library's own escaping, so the text is exactly what it writes.
    const QByteArray written = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    out.append(QString::fromUtf8(QByteArrayView(written).sliced(1, written.size() - 2)));
}

// Each member of an element, indented as the second level of the document.
void appendKey(QString& out, QLatin1StringView key, bool first = false)
{
    if (!first)
        out.append(u",\n");
    out.append(QLatin1StringView("        \"")).append(key).append(QLatin1StringView("\": "));
}

void appendBool(QString& out, bool value)
{
    out.append(value ? QLatin1StringView("true") : QLatin1StringView("false"));
}

// The members in the order the JSON object keeps its keys: sorted.
void appendElement(QString& out, const engine::ItemSummary& item)
{
    out.append(QLatin1StringView("    {\n"));
    appendKey(out, QLatin1StringView("editable"), true);
    appendBool(out, item.editable);
    appendKey(out, QLatin1StringView("favorite"));
    appendBool(out, item.favorite);
    appendKey(out, QLatin1StringView("icon"));
    appendJsonString(out, item.icon);
    appendKey(out, QLatin1StringView("id"));
    appendJsonString(out, item.id);
    appendKey(out, QLatin1StringView("importance"));
    appendJsonString(out, item.importance);
    appendKey(out, QLatin1StringView("kind"));
    appendJsonString(out, engine::toWord(item.kind));
    appendKey(out, QLatin1StringView("last4"));
    appendJsonString(out, item.last4);
    appendKey(out, QLatin1StringView("name"));
    appendJsonString(out, item.name);
    appendKey(out, QLatin1StringView("needsReview"));
    appendBool(out, item.needsReview);
    appendKey(out, QLatin1StringView("section"));
    appendJsonString(out, item.folderId);
    appendKey(out, QLatin1StringView("subtitle"));
    appendJsonString(out, item.subtitle);
    appendKey(out, QLatin1StringView("updatedAt"));
    appendJsonString(out, item.updatedAt);
    appendKey(out, QLatin1StringView("url"));
    appendJsonString(out, item.url);
    appendKey(out, QLatin1StringView("vault"));
    if (item.vault)
        appendJsonString(out, *item.vault);
    else
        out.append(QLatin1StringView("null"));
    appendKey(out, QLatin1StringView("version"));
    out.append(QString::number(item.version));
    out.append(QLatin1StringView("\n    }"));
}

} // namespace

void writeItemLines(QTextStream& out, const QList<engine::ItemSummary>& items)
{
    QString chunk;
    chunk.reserve(kChunkUnits + 1024);
    // Everything here may come from another member of a shared collection or from the server.
    for (const engine::ItemSummary& item : items) {
        chunk.append(terminalSafe(item.id)).append(QLatin1StringView("  "));
        chunk.append(terminalSafe(engine::toWord(item.kind)).leftJustified(5)).append(QLatin1StringView("  "));
        chunk.append(terminalSafe(item.name));
        if (!item.subtitle.isEmpty())
            chunk.append(QLatin1StringView("  (")).append(terminalSafe(item.subtitle)).append(u')');
        if (!item.last4.isEmpty())
            chunk.append(QStringView(u"  •••• ")).append(terminalSafe(item.last4));
        if (item.vault) {
            chunk.append(QLatin1StringView("  [")).append(terminalSafe(*item.vault));
            chunk.append(item.editable ? QLatin1StringView("") : QLatin1StringView(", read-only")).append(u']');
        }
        chunk.append(u'\n');
        flushIfFull(out, chunk);
    }
    out << chunk;
}

void writeItemsJson(QTextStream& out, const QList<engine::ItemSummary>& items)
{
    if (items.isEmpty()) {
        out << "[\n]\n";
        return;
    }
    QString chunk;
    chunk.reserve(kChunkUnits + 4096);
    chunk.append(QLatin1StringView("[\n"));
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            chunk.append(QLatin1StringView(",\n"));
        appendElement(chunk, items[i]);
        flushIfFull(out, chunk);
    }
    chunk.append(QLatin1StringView("\n]\n"));
    out << chunk;
}

} // namespace tamrel::cli
