/*
 * Pulls the XML through a stream reader once and collects the entries it finds, then turns them
 * into imported entries. run dispatches each token; startElement either consumes a whole leaf
 * element or pushes its name on m_path, and endElement pops that name and files the finished
 * string, attachment, entry or group. Protected values share one keystream, so each must be
 * decrypted when it is met, in document order, even if its text is then dropped. The recycle bin
 * is filtered out after the walk, so it does not matter where in the document its UUID appears.
 */
#include "exchange/kdbx/KdbxXmlReader.h"

#include "crypto/SecretBytes.h"
#include "exchange/kdbx/KdbxEntryFields.h"
#include "exchange/kdbx/KdbxLimits.h"

#include <QList>
#include <QStringList>
#include <QXmlStreamReader>

#include <optional>

namespace tamrel::exchange::kdbx {

namespace {

struct GroupFrame
{
    QByteArray uuid;
    QString name;
};

struct CollectedEntry
{
    KdbxEntryFields fields;
    QList<QByteArray> groupUuids; // every group it lies in, outermost first
};

// Strict decoding: a character outside the Base64 alphabet gives nullopt, while empty text gives
// an empty array. Callers that must tell damage from absence have to test the optional, not the
// size.
std::optional<QByteArray> decodedBase64(const QString& text)
{
    auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(*decoded);
}

class XmlWalk
{
public:
    // fromRawData does not copy, so the bytes behind xml must stay alive and unchanged until run
    // returns.
    XmlWalk(QByteArrayView xml, InnerRandomStream& stream)
        : m_xml(QByteArray::fromRawData(xml.data(), xml.size())), m_stream(stream)
    {}

    Checked<KdbxImport> run(QByteArrayView expectedHeaderHash);

private:
    bool startElement();
    void endElement();
    bool leaf(const QString& name, const QString& text);
    bool isLeafOfInterest(const QString& name) const;
    // Counts outward from the innermost open element: parent() is the last name in m_path and
    // parent(1) the one around it. Past the outermost it gives an empty string, so callers need no
    // depth check.
    QString parent(int up = 0) const { return m_path.size() > up ? m_path.at(m_path.size() - 1 - up) : QString(); }

    QXmlStreamReader m_xml;
    InnerRandomStream& m_stream;
    QStringList m_path;
    QList<GroupFrame> m_groups;
    std::optional<CollectedEntry> m_entry;
    int m_historyDepth = 0;
    QString m_stringKey;
    QString m_stringValue;
    QString m_binaryKey;
    QList<CollectedEntry> m_entries;
    QByteArray m_recycleBinUuid;
    bool m_recycleBinEnabled = true;
    std::optional<QByteArray> m_headerHash;
    bool m_damaged = false;
};

// Decides by position as well as name, while the element itself is not yet on m_path. The m_groups
// check matters because leaf writes to m_groups.last(), and a Binary counts only directly inside
// an Entry.
bool XmlWalk::isLeafOfInterest(const QString& name) const
{
    const QString up = parent();
    if (up == u"Meta" && m_path.size() == 2)
        return name == u"RecycleBinUUID" || name == u"RecycleBinEnabled" || name == u"HeaderHash";
    if (up == u"Group" && !m_groups.isEmpty())
        return name == u"UUID" || name == u"Name";
    if (up == u"String")
        return name == u"Key" || name == u"Value";
    if (up == u"Binary" && parent(1) == u"Entry")
        return name == u"Key";
    return false;
}

// Stores the text by parent element and relies on isLeafOfInterest having accepted the name. Only
// an undecodable HeaderHash fails the import; a bad UUID just becomes empty.
bool XmlWalk::leaf(const QString& name, const QString& text)
{
    const QString up = parent();
    if (up == u"Meta") {
        if (name == u"RecycleBinUUID") {
            m_recycleBinUuid = decodedBase64(text).value_or(QByteArray());
        } else if (name == u"RecycleBinEnabled") {
            m_recycleBinEnabled = text.trimmed().compare(u"False", Qt::CaseInsensitive) != 0;
        } else if (name == u"HeaderHash") {
            m_headerHash = decodedBase64(text);
            if (!m_headerHash)
                return false;
        }
    } else if (up == u"Group") {
        if (name == u"UUID")
            m_groups.last().uuid = decodedBase64(text).value_or(QByteArray());
        else if (name == u"Name")
            m_groups.last().name = text;
    } else if (up == u"String") {
        (name == u"Key" ? m_stringKey : m_stringValue) = text;
    } else if (up == u"Binary") {
        m_binaryKey = text;
    }
    return true;
}

bool XmlWalk::startElement()
{
    if (m_path.size() >= kMaxXmlDepth)
        return false;
    const QString name = m_xml.name().toString();
    const bool isProtected =
        m_xml.attributes().value(QLatin1String("Protected")).compare(u"True", Qt::CaseInsensitive) == 0;
    // This comes before the test for interesting leaves because skipping even one protected value
    // would shift the keystream and garble all later ones.
    if (isProtected) {
        const QString text = m_xml.readElementText();
        if (m_xml.hasError())
            return false;
        auto bytes = decodedBase64(text);
        if (!bytes)
            return false;
        m_stream.apply(reinterpret_cast<unsigned char*>(bytes->data()), bytes->size());
        const QString plain = isLeafOfInterest(name) ? QString::fromUtf8(*bytes) : QString();
        crypto::wipeBytes(*bytes);
        // An empty value needs no leaf call, since a String's key and value were already cleared
        // when it opened.
        return plain.isEmpty() || leaf(name, plain);
    }
    if (isLeafOfInterest(name)) {
        // readElementText also consumes the end tag, so leaves never go on m_path and endElement
        // never sees them. It raises an error if the leaf has child elements.
        const QString text = m_xml.readElementText();
        return !m_xml.hasError() && leaf(name, text);
    }

    const QString up = parent();
    m_path.append(name);
    if (name == u"Group" && (up == u"Root" || (up == u"Group" && !m_groups.isEmpty())) && !m_entry) {
        m_groups.append(GroupFrame{});
    } else if (name == u"Entry" && up == u"Group" && !m_groups.isEmpty() && !m_entry) {
        // UUIDs and section are copied now, so they reflect only what the groups have declared
        // before this entry. An entry in Root > Work > Servers gets three UUIDs and the section
        // "Work".
        m_entry.emplace();
        for (const GroupFrame& group : m_groups)
            m_entry->groupUuids.append(group.uuid);
        // The group under the root names the section; entries in the root itself have none.
        m_entry->fields.section = m_groups.size() >= 2 ? m_groups.at(1).name : QString();
    } else if (name == u"History" && m_entry) {
        ++m_historyDepth;
    } else if (name == u"String") {
        // Without the reset, a String lacking a Key or Value would inherit the one from the String
        // before it.
        m_stringKey.clear();
        m_stringValue.clear();
    } else if (name == u"Binary") {
        m_binaryKey.clear();
    }
    return true;
}

void XmlWalk::endElement()
{
    if (m_path.isEmpty())
        return;
    const QString name = m_path.takeLast();
    const QString up = parent();
    // A past version nests as Entry > History > Entry > String, so its strings also have an Entry
    // parent; the history depth keeps them out of the current entry.
    const bool inCurrentEntry = m_entry && m_historyDepth == 0 && up == u"Entry";
    if (name == u"String" && inCurrentEntry) {
        m_entry->fields.strings.append({m_stringKey, m_stringValue});
    } else if (name == u"Binary" && inCurrentEntry && !m_binaryKey.isEmpty()) {
        m_entry->fields.attachments.append(m_binaryKey);
    } else if (name == u"History" && m_entry) {
        --m_historyDepth;
    } else if (name == u"Entry" && m_entry && m_historyDepth == 0 && up == u"Group") {
        m_entries.append(std::move(*m_entry));
        m_entry.reset();
    } else if (name == u"Group" && !m_entry && !m_groups.isEmpty() && (up == u"Group" || up == u"Root")) {
        // Pops under the same parent and entry conditions that startElement pushes under, which
        // keeps m_groups in step with the open groups.
        m_groups.removeLast();
    }
}

Checked<KdbxImport> XmlWalk::run(QByteArrayView expectedHeaderHash)
{
    while (!m_xml.atEnd() && !m_damaged) {
        switch (m_xml.readNext()) {
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            m_damaged = true;
            break;
        case QXmlStreamReader::StartElement:
            m_damaged = !startElement();
            break;
        case QXmlStreamReader::EndElement:
            endElement();
            break;
        default:
            break;
        }
    }
    if (m_damaged || m_xml.hasError() || !m_path.isEmpty())
        return KdbxError::Damaged;
    // The hashes are compared only when both are present, so an XML without a HeaderHash passes.
    if (!expectedHeaderHash.isEmpty() && m_headerHash && *m_headerHash != expectedHeaderHash)
        return KdbxError::Damaged;

    KdbxImport result;
    // An empty or all-zero UUID means that no bin exists, even with the bin enabled.
    const bool hasRecycleBin = m_recycleBinEnabled && !m_recycleBinUuid.isEmpty() &&
                               m_recycleBinUuid != QByteArray(m_recycleBinUuid.size(), '\0');
    for (const CollectedEntry& collected : m_entries) {
        // groupUuids holds the whole chain of groups, so entries in subgroups of the bin are
        // skipped too.
        if (hasRecycleBin && collected.groupUuids.contains(m_recycleBinUuid)) {
            ++result.report.skippedRecycleBinEntries;
            continue;
        }
        ImportedEntry entry = importedEntryFrom(collected.fields, result.report);
        if (entry.isBlank()) {
            ++result.report.skippedBlankEntries;
            continue;
        }
        // Has to run before the entry is moved into the result, as it still reads its name and
        // attachments.
        if (!entry.attachments.isEmpty())
            result.report.attachmentsNotImported.append({entry.name, entry.attachments});
        result.entries.append(std::move(entry));
    }
    return result;
}

} // namespace

Checked<KdbxImport> readKdbxXml(QByteArrayView xml, InnerRandomStream& stream, QByteArrayView expectedHeaderHash)
{
    XmlWalk walk(xml, stream);
    return walk.run(expectedHeaderHash);
}

} // namespace tamrel::exchange::kdbx
