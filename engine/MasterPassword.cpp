#include "engine/MasterPassword.h"

#include "crypto/Encoding.h"

#include <algorithm>

namespace tamrel::engine {

MasterPassword::MasterPassword(const QString& text) : m_utf8(crypto::utf8Encode(text)) {}

MasterPassword::ScopedText::ScopedText(const crypto::SecretBytes& utf8) : value(QString::fromUtf8(utf8.view())) {}

MasterPassword::ScopedText::~ScopedText()
{
    // The text was built here and never shared, so data() writes over the one buffer instead of detaching.
    if (!value.isEmpty())
        std::fill_n(value.data(), value.size(), QChar(u'\0'));
}

} // namespace tamrel::engine
