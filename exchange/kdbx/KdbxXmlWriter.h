#pragma once

#include "crypto/SecretBytes.h"
#include "exchange/kdbx/InnerRandomStream.h"
#include "exchange/kdbx/KdbxContent.h"

namespace tamrel::exchange::kdbx {

// The inner XML of a 4.x database holding `content`: the groups under one root group, each entry's
// standard fields, its TOTP secret as an "otp" URI and its extra fields as custom fields, with passwords
// protected by `stream`.
crypto::SecretBytes writeKdbxXml(const KdbxContent& content, InnerRandomStream& stream);

} // namespace tamrel::exchange::kdbx
