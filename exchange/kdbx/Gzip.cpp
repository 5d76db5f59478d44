/*
 * Compresses and expands gzip data in memory through zlib. Expanding grows its buffer in steps up
 * to a limit and wipes each buffer it leaves; compressing makes one call into a buffer sized for
 * the worst case.
 */
#include "exchange/kdbx/Gzip.h"

#include <zlib.h>

#include <algorithm>

namespace tamrel::exchange::kdbx {

namespace {
// Adding 16 to the window bits makes zlib use the gzip header and trailer instead of its own.
constexpr int kGzipWindowBits = 16 + MAX_WBITS;
constexpr qsizetype kChunk = 256 * 1024;
} // namespace

Checked<crypto::SecretBytes> gunzip(QByteArrayView compressed, qsizetype limit)
{
    z_stream stream{};
    if (inflateInit2(&stream, kGzipWindowBits) != Z_OK)
        return KdbxError::Damaged;
    QByteArray out;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    int status = Z_OK;
    while (status == Z_OK) {
        // Reached when the output fills the limit and the stream has not ended. Z_MEM_ERROR serves
        // as the mark that becomes TooLarge below.
        if (out.size() >= limit) {
            status = Z_MEM_ERROR;
            break;
        }
        // Doubling keeps the copies linear in the output.
        const qsizetype grow = std::min(std::max(kChunk, out.size()), limit - out.size());
        const qsizetype before = out.size();
        // Grow by hand: a reallocation would leave copies of the plaintext behind.
        QByteArray bigger(before + grow, '\0');
        std::copy(out.cbegin(), out.cend(), bigger.begin());
        crypto::wipeBytes(out);
        out = std::move(bigger);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        stream.avail_out = static_cast<uInt>(grow);
        status = inflate(&stream, Z_NO_FLUSH);
        // Keeps just the bytes inflate wrote, so the next round continues right after them.
        out.truncate(before + grow - stream.avail_out);
        // With no input left, the same status means the stream was cut short; the loop then ends
        // and Damaged is returned.
        if (status == Z_BUF_ERROR && stream.avail_in > 0)
            status = Z_OK; // output was full
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) {
        crypto::wipeBytes(out);
        return status == Z_MEM_ERROR ? KdbxError::TooLarge : KdbxError::Damaged;
    }
    return crypto::SecretBytes::takeFrom(out);
}

QByteArray gzip(QByteArrayView plain)
{
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest possible output for these settings, so a single deflate call
    // with Z_FINISH can complete the stream.
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(plain.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

} // namespace tamrel::exchange::kdbx
