#include "crypto/RandomIndex.h"

#include "crypto/Random.h"

#include <stdexcept>

namespace tamrel::crypto {
namespace {

constexpr qint64 kRange = qint64(1) << 32;

} // namespace

RandomSource secureRandomSource()
{
    return [] {
        return randomUint32();
    };
}

quint32 randomIndex(qint64 bound, const RandomSource& source)
{
    if (bound <= 0 || bound > kRange)
        throw std::range_error("max must be an integer in (0, 2^32]");
    // The largest multiple of bound that fits: below it every residue is equally likely.
    const qint64 limit = (kRange / bound) * bound;
    for (;;) {
        const quint32 value = source();
        if (value < limit)
            return quint32(value % bound);
    }
}

} // namespace tamrel::crypto
