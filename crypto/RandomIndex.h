#pragma once

#include <QtGlobal>

#include <functional>

namespace tamrel::crypto {

// Where the generators draw their unsigned 32-bit values from. Tests pass a scripted source; everything
// else uses secureRandomSource(). It is called on the thread of the operation that was given it.
using RandomSource = std::function<quint32()>;

// The platform's secure source (randomUint32). Thread-safe; aborts the process if the source fails.
RandomSource secureRandomSource();

// A uniformly distributed integer in 0..bound-1, by rejection sampling over `source`. Throws
// std::range_error "max must be an integer in (0, 2^32]" when bound is not in (0, 2^32]. Reentrant;
// may draw more than once (values that would favour small results are thrown away).
quint32 randomIndex(qint64 bound, const RandomSource& source);

} // namespace tamrel::crypto
