/*
 * Reads and writes a typed key/value list, keeping the items in order and their values as raw
 * bytes. parse checks the length of each value against its type, and the getters rely on that when
 * they decode numbers. Keys stay unique because parse refuses duplicates and set replaces an
 * existing item.
 */
#include "exchange/kdbx/VariantDictionary.h"

#include "exchange/kdbx/ByteReader.h"

#include <QtEndian>

namespace tamrel::exchange::kdbx {

namespace {

// The high byte is the major version: 0x0101 would still be read, 0x0200 is refused.
constexpr quint16 kVersion = 0x0100;
constexpr quint16 kMajorMask = 0xFF00;

bool sizeFits(VariantDictionary::Type type, qsizetype size)
{
    switch (type) {
    case VariantDictionary::Type::UInt32:
    case VariantDictionary::Type::Int32:
        return size == 4;
    case VariantDictionary::Type::UInt64:
    case VariantDictionary::Type::Int64:
        return size == 8;
    case VariantDictionary::Type::Bool:
        return size == 1;
    case VariantDictionary::Type::String:
    case VariantDictionary::Type::Bytes:
        return true;
    }
    return true; // a type of a later minor version
}

template <typename T> QByteArray littleEndian(T value)
{
    QByteArray out(sizeof(T), '\0');
    qToLittleEndian(value, out.data());
    return out;
}

} // namespace

std::optional<VariantDictionary> VariantDictionary::parse(QByteArrayView bytes)
{
    ByteReader reader(bytes);
    const auto version = reader.read<quint16>();
    if (!version || (*version & kMajorMask) > (kVersion & kMajorMask))
        return std::nullopt;
    VariantDictionary dictionary;
    while (true) {
        const auto type = reader.read<quint8>();
        if (!type)
            return std::nullopt;
        // A zero type byte ends the list. Data that runs out before it is rejected as truncated.
        if (*type == 0)
            break;
        // A size that could not be read becomes -1, and one failed() check covers all four reads.
        // It has to stay ahead of the first use of key and value.
        const auto keySize = reader.read<qint32>();
        const auto key = reader.take(keySize.value_or(-1));
        const auto valueSize = reader.read<qint32>();
        const auto value = reader.take(valueSize.value_or(-1));
        if (reader.failed())
            return std::nullopt;
        const auto itemType = static_cast<Type>(*type);
        const QString name = QString::fromUtf8(*key);
        // Unknown types are skipped, as the format allows; known ones must have their size.
        if (!sizeFits(itemType, value->size()))
            return std::nullopt;
        if (dictionary.find(name))
            return std::nullopt;
        // Items of an unknown type are stored as well, so serialize writes them back unchanged,
        // though neither getter returns them.
        dictionary.m_items.append({itemType, name, value->toByteArray()});
    }
    return dictionary;
}

// A UInt32 "P" of 4 takes 14 bytes: one for the type, four for the key size, one for the key, four
// for the value size and four for the value.
QByteArray VariantDictionary::serialize() const
{
    QByteArray out = littleEndian<quint16>(kVersion);
    for (const Item& item : m_items) {
        const QByteArray key = item.key.toUtf8();
        out.append(static_cast<char>(item.type));
        out.append(littleEndian<qint32>(static_cast<qint32>(key.size())));
        out.append(key);
        out.append(littleEndian<qint32>(static_cast<qint32>(item.value.size())));
        out.append(item.value);
    }
    out.append('\0');
    return out;
}

// The pointer refers into m_items and is good only until the list changes.
const VariantDictionary::Item* VariantDictionary::find(const QString& key) const
{
    for (const Item& item : m_items)
        if (item.key == key)
            return &item;
    return nullptr;
}

void VariantDictionary::set(Type type, const QString& key, QByteArray value)
{
    for (Item& item : m_items)
        if (item.key == key) {
            // Replaces the type along with the value and keeps the item's place in the list.
            item = {type, key, std::move(value)};
            return;
        }
    m_items.append({type, key, std::move(value)});
}

void VariantDictionary::setUInt32(const QString& key, quint32 value)
{
    set(Type::UInt32, key, littleEndian(value));
}

void VariantDictionary::setUInt64(const QString& key, quint64 value)
{
    set(Type::UInt64, key, littleEndian(value));
}

void VariantDictionary::setBytes(const QString& key, QByteArrayView value)
{
    set(Type::Bytes, key, value.toByteArray());
}

// Widens a UInt32 to 64 bits, so callers need not know which width was stored. Signed and Bool
// items give nullopt.
std::optional<quint64> VariantDictionary::unsignedValue(const QString& key) const
{
    const Item* item = find(key);
    if (!item)
        return std::nullopt;
    if (item->type == Type::UInt32)
        return qFromLittleEndian<quint32>(item->value.constData());
    if (item->type == Type::UInt64)
        return qFromLittleEndian<quint64>(item->value.constData());
    return std::nullopt;
}

// A stored but empty value comes back as an empty array, distinct from the nullopt of an absent
// key.
std::optional<QByteArray> VariantDictionary::bytes(const QString& key) const
{
    const Item* item = find(key);
    if (!item || item->type != Type::Bytes)
        return std::nullopt;
    return item->value;
}

} // namespace tamrel::exchange::kdbx
