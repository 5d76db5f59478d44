#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace tamrel::exchange::kdbx {

// The typed key/value list of the 4.x header (KDF parameters, public custom data), version 1.
class VariantDictionary
{
public:
    enum class Type : quint8 {
        UInt32 = 0x04,
        UInt64 = 0x05,
        Bool = 0x08,
        Int32 = 0x0C,
        Int64 = 0x0D,
        String = 0x18,
        Bytes = 0x42,
    };
    struct Item
    {
        Type type;
        QString key;
        QByteArray value; // as stored: little-endian numbers, UTF-8 strings
    };

    // nullopt for a dictionary of a newer major version, a duplicate key, or any structural fault.
    static std::optional<VariantDictionary> parse(QByteArrayView bytes);
    QByteArray serialize() const;

    void setUInt32(const QString& key, quint32 value);
    void setUInt64(const QString& key, quint64 value);
    void setBytes(const QString& key, QByteArrayView value);

    // Each nullopt when the key is absent or holds another type.
    std::optional<quint64> unsignedValue(const QString& key) const; // UInt32 or UInt64
    std::optional<QByteArray> bytes(const QString& key) const;

private:
    const Item* find(const QString& key) const;
    void set(Type type, const QString& key, QByteArray value);

    QList<Item> m_items;
};

} // namespace tamrel::exchange::kdbx
