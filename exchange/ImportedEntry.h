#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace tamrel::exchange {

// One entry read from a file, before it becomes an item. Plain text: it lives only for the length of an
// import, and the readers that fill it wipe their own buffers.
struct ImportedEntry
{
    enum class Kind { Login, Card, Bank };

    Kind kind = Kind::Login;
    QString name;
    QString username;
    QString password;
    QString url;
    QString notes;
    QString totpSecret;      // Base32, already taken out of an otpauth:// URI
    QString section;         // first-level group or the mapped column; empty for none
    QStringList attachments; // names of what could not be brought in
    // Card and bank fields, by their record keys, for the CSV mapping.
    QList<QPair<QString, QString>> extraFields;

    // True when the file gave nothing to store (a blank CSV row, an empty KeePass entry).
    bool isBlank() const;
};

} // namespace tamrel::exchange
