#pragma once

#include <QByteArray>

namespace tamrel::fuzz {

// The password every seed of the file target is written with, so that fuzzing reaches past the header.
inline constexpr char kFuzzPassword[] = "fuzz";

// A whole database file: header, key derivation (only when its parameters are cheap; otherwise a fixed
// key stands in), HMAC block stream, decryption, inflation, inner header and XML. Must return for any input.
void readKdbxFile(const QByteArray& input);

// Inner XML alone, with a fixed ChaCha20 inner stream.
void readKdbxXml(const QByteArray& input);

} // namespace tamrel::fuzz
