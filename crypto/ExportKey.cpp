/*
 * Stretches the password into a master key, expands that under the export context, and wipes it
 * before the raw bytes become the key handle.
 */
#include "crypto/ExportKey.h"

#include "crypto/Hkdf.h"
#include "crypto/detail/KeyMaterial.h"

namespace tamrel::crypto {

KeyHandle deriveExportKey(QStringView password, QByteArrayView salt, const KdfParams& params)
{
    SecretBytes master = deriveMasterKey(password, salt, params);
    SecretBytes raw = hkdfBytes(master.view(), {}, QByteArrayView(kExportContext), detail::kAesKeyBytes);
    master.wipe();
    return detail::makeContentKey(std::move(raw), false);
}

} // namespace tamrel::crypto
