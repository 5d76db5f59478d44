#pragma once

#include "exchange/ExportContent.h"
#include "exchange/ImportError.h"
#include "exchange/ImportSource.h"

#include "crypto/AccountKeys.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <variant>

namespace tamrel::exchange {

// An export file is small JSON even for a large vault; anything bigger is not one.
inline constexpr qsizetype kMaxTamrelExportBytes = 64 * 1024 * 1024;

// The wrapper of an export file before it is opened:
// {"format":"tamrel-export","version":1,"kdf":{"algorithm":"argon2id","memoryKib","iterations","parallelism"},
//  "salt","iv","data"} with Base64 salt (16 bytes), IV (12) and data (the sealed JSON, then its 16-byte tag).
struct TamrelExportFile
{
    crypto::KdfParams kdf;
    QByteArray salt;
    QByteArray iv;
    QByteArray sealed;
};

// Whether `file` is JSON that calls itself a tamrel-export, whatever its version: how the importer tells it
// from a CSV file. Pure.
bool looksLikeTamrelExport(QByteArrayView file);

// `content` as {"items":[…],"sections":[{"id","name"}]}, sealed with AES-256-GCM under deriveExportKey(password,
// a fresh salt, kdf). Raises the key derivation's CryptoError for parameters out of bounds. Blocking (the
// key derivation); thread-safe.
QByteArray writeTamrelExport(const ExportContent& content, QStringView password, const crypto::KdfParams& kdf);

// The wrapper checked without the password: "tamrel_file_invalid" for anything malformed, "tamrel_file_version"
// for a version this client does not read. Pure.
std::variant<TamrelExportFile, ImportError> parseTamrelExport(QByteArrayView file);

// The entries of an opened file, with the file's sections declared: "wrong_password" when it does not open,
// "tamrel_file_invalid" when what it holds is not an export (an item that fails the item record check is
// refused, "invalid"). Blocking (the key derivation); thread-safe.
std::variant<ImportSource, ImportError> openTamrelExport(const TamrelExportFile& file, QStringView password);

} // namespace tamrel::exchange
