#pragma once

#include "exchange/ExportContent.h"
#include "exchange/kdbx/KdbxContent.h"
#include "exchange/kdbx/KdbxCredentials.h"
#include "exchange/kdbx/KdbxWriteOptions.h"

#include <QByteArray>

namespace tamrel::exchange {

// The content as a KeePass database's: every section a group under the root (the empty ones too), each item an
// entry in its section's group with its name, username, password, URL, notes and TOTP secret, and a card's or
// bank account's fields as custom fields named by their record keys. Pure.
KdbxContent kdbxContentFromExport(const ExportContent& content);

// The content written as a KeePass 4.1 database (writeKdbx). Empty when the credentials give no key.
// Blocking for as long as Argon2id takes; thread-safe.
QByteArray exportKdbx(const ExportContent& content, const KdbxCredentials& credentials, KdbxCipher cipher,
                      const KdbxArgon2Parameters& argon2 = {});

} // namespace tamrel::exchange
