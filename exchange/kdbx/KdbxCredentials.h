#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tamrel::exchange {

// What opens a KeePass database: a master password, a key file's bytes, or both. The caller wipes the
// key file's bytes when it is done with them.
struct KdbxCredentials
{
    std::optional<QString> password;
    std::optional<QByteArray> keyFile;
};

} // namespace tamrel::exchange
