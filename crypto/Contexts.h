#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// Every HKDF info and every associated-data value: the UTF-8 form of a context string that binds a key
// or a ciphertext to its purpose. Item and collection ids are validated and lower-cased on the way in.
namespace tamrel::crypto::contexts {

inline constexpr char kEnc[] = "tamrel/v1/enc";
inline constexpr char kAuth[] = "tamrel/v1/auth";
inline constexpr char kVaultKey[] = "tamrel/v1/vault-key";
inline constexpr char kFolders[] = "tamrel/v1/folders";
inline constexpr char kPinAuth[] = "tamrel/v1/pin-auth";
inline constexpr char kPinWrap[] = "tamrel/v1/pin-wrap";
inline constexpr char kHelloKey[] = "tamrel/v1/hello-key";
inline constexpr char kHelloWrap[] = "tamrel/v1/hello-wrap";
inline constexpr char kShareWrap[] = "tamrel/v1/share-wrap";

QByteArray itemBody(QStringView itemId);
QByteArray itemName(QStringView itemId);
// The device id exactly as the session holds it (not case-folded).
QByteArray vaultKeyForPin(QStringView deviceId);
// The device id lower-cased.
QByteArray helloChallenge(QStringView deviceId);
QByteArray vaultKeyForHello(QStringView deviceId);
// The user id unchanged, as the server gives it.
QByteArray privateKey(QStringView userId);
// The text "tamrel/v1/collection-key/<collection id>/<member id>/v<version>".
QString collectionKey(QStringView collectionId, QStringView memberId, qint64 keyVersion);
QByteArray collectionName(QStringView collectionId);
QByteArray sharedItem(QStringView collectionId, QStringView itemId);
QByteArray sharedName(QStringView collectionId, QStringView itemId);

} // namespace tamrel::crypto::contexts
