/*
 * Writes the entries as KeePass XML into one buffer, which writeKdbxXml then hands over to a
 * SecretBytes. XmlOut::write emits the metadata, then a root group with the entries that have no
 * section, then one subgroup for each section; writeEntry passes an entry's fields to writeString
 * one by one. Passwords are encrypted with the shared stream in the order they are written, so a
 * reader must decrypt them in that same order. Text taken from the content goes through xmlSafe
 * first.
 */
#include "exchange/kdbx/KdbxXmlWriter.h"

#include "crypto/Encoding.h"
#include "crypto/Random.h"

#include <QDateTime>
#include <QUrl>
#include <QXmlStreamWriter>
#include <QtEndian>

namespace tamrel::exchange::kdbx {

namespace {

// 4.x stores times as Base64 of the seconds since 0001-01-01 UTC.
constexpr qint64 kSecondsFromYearOneToUnixEpoch = 62135596800;

// Sixteen random bytes, giving 24 Base64 characters. Groups and entries get new identities on
// every export.
QString base64Uuid()
{
    return QString::fromLatin1(crypto::randomPublicBytes(16).toBase64());
}

// The Unix epoch itself would be stored as 62135596800 in eight little-endian bytes, which makes
// 12 Base64 characters.
QString encodedNow()
{
    char bytes[8];
    qToLittleEndian<qint64>(QDateTime::currentSecsSinceEpoch() + kSecondsFromYearOneToUnixEpoch, bytes);
    return QString::fromLatin1(QByteArray(bytes, 8).toBase64());
}

// Label and secret are percent-encoded so that their characters cannot end the path or start
// another parameter: "A&B" becomes "A%26B". The period, digit count and algorithm are the same for
// every entry.
QString otpUri(const ImportedEntry& entry)
{
    const QString label = entry.name.isEmpty() ? QStringLiteral("Tamrel") : entry.name;
    return QStringLiteral("otpauth://totp/") + QString::fromLatin1(QUrl::toPercentEncoding(label)) +
           QStringLiteral("?secret=") + QString::fromLatin1(QUrl::toPercentEncoding(entry.totpSecret)) +
           QStringLiteral("&period=30&digits=6&algorithm=SHA1");
}

// XML 1.0 cannot carry most control characters, unpaired surrogates or U+FFFE/U+FFFF; every other
// reader would refuse the whole file over one of them in a note.
QString xmlSafe(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A valid pair is copied whole and the index moves past its low half; otherwise the next
        // round would take that half for an unpaired surrogate and drop it.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(c);
            out.append(text.at(++i));
            continue;
        }
        const char16_t unit = c.unicode();
        const bool allowed = (unit >= 0x20 || unit == u'\t' || unit == u'\n' || unit == u'\r') && !c.isSurrogate() &&
                             unit != 0xFFFE && unit != 0xFFFF;
        if (allowed)
            out.append(c);
    }
    return out;
}

// The comparison is case-sensitive, so "title" still counts as a custom field. The list must cover
// each name that writeEntry writes itself.
bool isStandardField(const QString& key)
{
    for (const char* name : {"Title", "UserName", "Password", "URL", "Notes", "otp"})
        if (key == QLatin1String(name))
            return true;
    return false;
}

class XmlOut
{
public:
    XmlOut(QByteArray& target, InnerRandomStream& stream) : m_xml(&target), m_stream(stream)
    {
        m_xml.setAutoFormatting(true);
    }

    void write(const KdbxContent& content)
    {
        m_xml.writeStartDocument(QStringLiteral("1.0"), true);
        m_xml.writeStartElement(QStringLiteral("KeePassFile"));
        m_xml.writeStartElement(QStringLiteral("Meta"));
        m_xml.writeTextElement(QStringLiteral("Generator"), QStringLiteral("Tamrel"));
        // Tells readers, KdbxXmlReader included, to treat none of the groups as a recycle bin.
        m_xml.writeTextElement(QStringLiteral("RecycleBinEnabled"), QStringLiteral("False"));
        m_xml.writeStartElement(QStringLiteral("MemoryProtection"));
        m_xml.writeTextElement(QStringLiteral("ProtectPassword"), QStringLiteral("True"));
        m_xml.writeEndElement();
        m_xml.writeEndElement();

        m_xml.writeStartElement(QStringLiteral("Root"));
        // Listed groups come first and are written even when empty; sections found only on entries
        // follow, so that no entry is lost. With groups {Work} and an entry in Home, the order is
        // Work, Home.
        QStringList groups = content.groups;
        for (const ImportedEntry& entry : content.entries)
            if (!entry.section.isEmpty() && !groups.contains(entry.section))
                groups.append(entry.section);
        startGroup(QStringLiteral("Root"));
        for (const ImportedEntry& entry : content.entries)
            if (entry.section.isEmpty())
                writeEntry(entry);
        for (const QString& group : groups) {
            startGroup(group);
            for (const ImportedEntry& entry : content.entries)
                if (entry.section == group)
                    writeEntry(entry);
            m_xml.writeEndElement();
        }
        // These three close the root group, the Root element and KeePassFile, in that order.
        m_xml.writeEndElement();
        m_xml.writeEndElement();
        m_xml.writeEndElement();
        m_xml.writeEndDocument();
    }

private:
    void writeTimes()
    {
        const QString now = encodedNow();
        m_xml.writeStartElement(QStringLiteral("Times"));
        for (const char* name :
             {"CreationTime", "LastModificationTime", "LastAccessTime", "ExpiryTime", "LocationChanged"})
            m_xml.writeTextElement(QString::fromLatin1(name), now);
        // With Expires set to False, the ExpiryTime written above is only a placeholder.
        m_xml.writeTextElement(QStringLiteral("Expires"), QStringLiteral("False"));
        m_xml.writeTextElement(QStringLiteral("UsageCount"), QStringLiteral("0"));
        m_xml.writeEndElement();
    }

    // Leaves the Group element open for its entries and subgroups, so the caller must write the
    // end element. UUID and Name come first because KdbxXmlReader copies them when an entry inside
    // the group starts.
    void startGroup(const QString& name)
    {
        m_xml.writeStartElement(QStringLiteral("Group"));
        m_xml.writeTextElement(QStringLiteral("UUID"), base64Uuid());
        m_xml.writeTextElement(QStringLiteral("Name"), xmlSafe(name));
        writeTimes();
        m_xml.writeTextElement(QStringLiteral("IsExpanded"), QStringLiteral("True"));
    }

    void writeString(const QString& key, const QString& value, bool isProtected = false)
    {
        m_xml.writeStartElement(QStringLiteral("String"));
        m_xml.writeTextElement(QStringLiteral("Key"), xmlSafe(key));
        m_xml.writeStartElement(QStringLiteral("Value"));
        if (isProtected) {
            m_xml.writeAttribute(QStringLiteral("Protected"), QStringLiteral("True"));
            // Cleaning has to happen before encryption: Base64 would hide a forbidden character
            // from the XML, and it would reappear once a reader decrypts the value.
            crypto::SecretBytes bytes = crypto::utf8Encode(xmlSafe(value));
            // Encrypts in place, so the Base64 text made below comes from ciphertext. Each call
            // advances the keystream by the length of the value in UTF-8 bytes.
            m_stream.apply(bytes.data(), bytes.size());
            QByteArray hidden = bytes.view().toByteArray().toBase64();
            m_xml.writeCharacters(QString::fromLatin1(hidden));
        } else {
            m_xml.writeCharacters(xmlSafe(value));
        }
        m_xml.writeEndElement();
        m_xml.writeEndElement();
    }

    void writeEntry(const ImportedEntry& entry)
    {
        m_xml.writeStartElement(QStringLiteral("Entry"));
        m_xml.writeTextElement(QStringLiteral("UUID"), base64Uuid());
        writeTimes();
        writeString(QStringLiteral("Title"), entry.name);
        writeString(QStringLiteral("UserName"), entry.username);
        writeString(QStringLiteral("Password"), entry.password, true);
        writeString(QStringLiteral("URL"), entry.url);
        writeString(QStringLiteral("Notes"), entry.notes);
        if (!entry.totpSecret.isEmpty())
            writeString(QStringLiteral("otp"), otpUri(entry));
        // A field may appear once per entry; an extra one of a standard name would make the file invalid.
        for (const auto& [key, value] : entry.extraFields)
            if (!key.isEmpty() && !isStandardField(key))
                writeString(key, value);
        m_xml.writeEndElement();
    }

    QXmlStreamWriter m_xml;
    InnerRandomStream& m_stream;
};

} // namespace

crypto::SecretBytes writeKdbxXml(const KdbxContent& content, InnerRandomStream& stream)
{
    QByteArray xml;
    // The temporary XmlOut, which writes through a pointer to xml, is destroyed at the end of this
    // statement, before the buffer is taken over.
    XmlOut(xml, stream).write(content);
    return crypto::SecretBytes::takeFrom(xml);
}

} // namespace tamrel::exchange::kdbx
