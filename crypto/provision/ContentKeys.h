#pragma once

// Making keys that the client itself never makes (the client only unwraps them): for the development
// server's provisioning and for tests. Not part of the client's API.

#include "crypto/KeyHandle.h"
#include "crypto/SecretBytes.h"

namespace tamrel::crypto::provision {

// A fresh random AES-256-GCM content key (usages encrypt, decrypt).
KeyHandle newContentKey(bool extractable);
// A content key from 32 raw bytes; anything else raises "invalid-input".
KeyHandle importContentKey(SecretBytes raw, bool extractable);

} // namespace tamrel::crypto::provision
