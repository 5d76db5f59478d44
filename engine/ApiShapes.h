#pragma once

#include "engine/Shape.h"

namespace tamrel::engine {

// The shapes of the server's answers, in one place because the offline copy and the engine check the same
// records. Every shape drops the fields it does not list. Each function returns a shared immutable instance,
// built on first use; safe from any thread.

// A binary value: standard Base64 characters, at most two "=", at most 1000000 characters.
const Shape& base64FieldShape();
// {memoryKib, iterations, parallelism}: integers; their ranges are left to key derivation.
const Shape& kdfParamsShape();
// "tm" + client kind ("d", "m" or "w") + "_" + 43 characters of A–Z a–z 0–9 "-" "_". Any client kind passes.
const Shape& sessionTokenShape();
// {token, deviceId: UUID}: the answer of a login or a second factor.
const Shape& sessionAnswerShape();
// {wrappedVaultKey, wrapIv, wrapTag, kdfSalt: Base64; kdfParams}.
const Shape& vaultKeyRecordShape();
// {id: UUID; ciphertext, iv, tag, encryptedName, nameIv, nameTag: Base64; version, revision: integers;
// updatedAt: string}.
const Shape& serverItemRecordShape();
// {id: UUID; version, revision: integers; deleted: exactly true}.
const Shape& tombstoneShape();
// {ciphertext, iv, tag: Base64; version: integer}.
const Shape& folderRecordShape();
// {id: UUID; the six sealed Base64 fields; keyVersion, version: integers; updatedAt: string}.
const Shape& sharedItemRecordShape();
// {id: UUID; encryptedName, nameIv, nameTag: Base64; keyVersion: integer; permission: optional "READ", "EDIT"
// or "MANAGE"; seal: {keyVersion; ephemeralPublicKey, keyIv, sealedKey, keyTag}; items: shared item records}.
const Shape& collectionRecordShape();

// Answer `data` shapes, one per operation (several operations share one).
const Shape& preloginAnswerShape();      // {kdfSalt, kdfParams}
const Shape& anythingAnswerShape();      // any value
const Shape& sharedAnswerShape();        // {userId: 1–64 chars, keys: null or key pair record, collections}
const Shape& autoSaveAnswerShape();      // {logins, cards: booleans}
const Shape& itemsAnswerShape();         // {items: server item records, revision}
const Shape& syncAnswerShape();          // {changes: tombstones or server item records, revision, more, reset}
const Shape& putItemAnswerShape();       // {item: server item record}
const Shape& deleteItemAnswerShape();    // {deleted: true, version, revision}
const Shape& foldersAnswerShape();       // {folders: null or folder record}
const Shape& serverShareAnswerShape();   // {serverShare: Base64}
const Shape& putSharedItemAnswerShape(); // {version}
// {serverShare: Base64 of exactly 44 characters}: the hello endpoints' answer.
const Shape& helloServerShareAnswerShape();

} // namespace tamrel::engine
