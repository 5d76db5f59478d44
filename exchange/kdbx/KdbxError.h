#pragma once

namespace tamrel::exchange {

// Why a KeePass database could not be read. Every refusal of the reader is one of these.
enum class KdbxError {
    WrongCredentials,   // the password or key file does not open this database
    Damaged,            // a checksum, authentication code or structure does not hold
    UnknownCipher,      // an outer cipher other than AES-256-CBC or ChaCha20
    UnknownKdf,         // a key derivation other than AES-KDF, Argon2d or Argon2id
    NotKdbx,            // not a KeePass 2 database at all
    UnsupportedVersion, // a KeePass 2 database of a version other than 3.1, 4.0 or 4.1
    TooLarge,           // the file, its contents or its key derivation exceed what is accepted
};

} // namespace tamrel::exchange
