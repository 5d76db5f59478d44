#pragma once

#include "crypto/SecretBytes.h"

#include <QByteArrayView>

#include <optional>

namespace tamrel::exchange::kdbx {

// The key stream that hides protected values inside the XML: Salsa20 (format 3.1) or ChaCha20 (4.x). One
// stream runs through every protected value of the document in order, so values must be applied in the
// order they appear. Not thread-safe.
class InnerRandomStream
{
public:
    enum class Algorithm { Salsa20 = 2, ChaCha20 = 3 };

    // nullopt for an algorithm id other than Salsa20 or ChaCha20.
    static std::optional<InnerRandomStream> create(quint32 algorithmId, QByteArrayView key);

    // XORs the next `size` bytes of the stream into `data`.
    void apply(unsigned char* data, qsizetype size);

private:
    InnerRandomStream() = default;
    void refill();

    Algorithm m_algorithm = Algorithm::ChaCha20;
    crypto::SecretBytes m_key;
    crypto::SecretBytes m_nonce;
    crypto::SecretBytes m_block{64};
    quint64 m_counter = 0;
    qsizetype m_used = 64;
};

} // namespace tamrel::exchange::kdbx
