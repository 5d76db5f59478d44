/*
 * Produces a cipher key stream in 64-byte blocks and XORs it into data in place, so the same call
 * hides and reveals a value. Creation derives key and nonce from the given key; the block, its
 * counter and the used count then carry over from one call to the next.
 */
#include "exchange/kdbx/InnerRandomStream.h"

#include "exchange/kdbx/KdbxCrypto.h"

#include <sodium.h>

#include <cstring>

namespace tamrel::exchange::kdbx {

std::optional<InnerRandomStream> InnerRandomStream::create(quint32 algorithmId, QByteArrayView key)
{
    InnerRandomStream stream;
    if (algorithmId == static_cast<quint32>(Algorithm::Salsa20)) {
        static const unsigned char kSalsaNonce[8] = {0xE8, 0x30, 0x09, 0x4B, 0x97, 0x20, 0x5D, 0x2A};
        stream.m_algorithm = Algorithm::Salsa20;
        stream.m_key = sha256({key});
        stream.m_nonce = crypto::SecretBytes::copyOf(
            QByteArrayView(reinterpret_cast<const char*>(kSalsaNonce), sizeof(kSalsaNonce)));
    } else if (algorithmId == static_cast<quint32>(Algorithm::ChaCha20)) {
        // Of the 64 hash bytes, 0 to 31 are the key and 32 to 43 the nonce; the rest is unused.
        const crypto::SecretBytes hash = sha512({key});
        stream.m_algorithm = Algorithm::ChaCha20;
        stream.m_key = crypto::SecretBytes::copyOf(hash.view().first(32));
        stream.m_nonce = crypto::SecretBytes::copyOf(hash.view().sliced(32, 12));
    } else {
        return std::nullopt;
    }
    return stream;
}

void InnerRandomStream::refill()
{
    // XOR into zeros leaves the bare key stream in the block.
    std::memset(m_block.data(), 0, 64);
    if (m_algorithm == Algorithm::Salsa20)
        crypto_stream_salsa20_xor_ic(m_block.data(), m_block.data(), 64, m_nonce.data(), m_counter, m_key.data());
    else
        crypto_stream_chacha20_ietf_xor_ic(m_block.data(), m_block.data(), 64, m_nonce.data(),
                                           static_cast<quint32>(m_counter), m_key.data());
    ++m_counter;
    m_used = 0;
}

void InnerRandomStream::apply(unsigned char* data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        // Values of 10 and then 60 bytes use bytes 0 to 9 of the first block, its remaining 54,
        // and 6 of the second.
        if (m_used == 64)
            refill();
        data[i] ^= m_block.data()[m_used++];
    }
}

} // namespace tamrel::exchange::kdbx
