#pragma once

#include "crypto/AccountKeys.h"
#include "crypto/KeyHandle.h"

#include <QByteArrayView>
#include <QStringView>

namespace tamrel::crypto {

// Associated data of an export file's sealed contents, and the HKDF info of its key.
inline constexpr char kExportContext[] = "tamrel/v1/export";

// The content key (encrypt, decrypt; not extractable) of an export file: Argon2id over the export
// password with `salt` and `params`, checked as deriveMasterKey checks them, then HKDF with the export
// context, so that an export password equal to the master password still gives an unrelated key. Raises
// deriveMasterKey's errors. Blocking; thread-safe.
KeyHandle deriveExportKey(QStringView password, QByteArrayView salt, const KdfParams& params);

} // namespace tamrel::crypto
