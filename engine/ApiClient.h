#pragma once

#include "engine/ApiResult.h"
#include "engine/Fetch.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace tamrel::engine {

struct LoginRequest
{
    QString email;
    QString authHash; // Base64
    std::optional<QString> deviceId;
    QString deviceName;
    bool replaceDevice = false;
};

// One of `code`, `backupCode`, `pinAuth`, `emailCode` is set by the caller.
struct SecondFactorRequest
{
    QString ticket;
    std::optional<QString> code;
    std::optional<QString> backupCode;
    std::optional<QString> pinAuth;
    std::optional<QString> emailCode;
    bool replaceDevice = false;
};

// The six Base64 fields of a sealed item as they travel to the server.
struct SealedItemFields
{
    QString ciphertext;
    QString iv;
    QString tag;
    QString encryptedName;
    QString nameIv;
    QString nameTag;
};

struct FolderFields
{
    QString ciphertext;
    QString iv;
    QString tag;
};

struct AutoSaveChange
{
    std::optional<bool> logins;
    std::optional<bool> cards;
};

// The engine's only way to the server: one HTTP request per operation, every answer checked field by field
// against the operation's shape. It keeps no state between calls, never throws and never retries. Runs on
// the event loop; any number of calls may be in flight.
class ApiClient
{
public:
    // `origin`: scheme, host and optional port, no trailing slash. `basePath`: "/api/desktop" here.
    ApiClient(QString origin, FetchFunction fetch, QString basePath = QStringLiteral("/api/desktop"));

    const QString& origin() const { return m_origin; }

    QCoro::Task<ApiResult> prelogin(QString email) const;
    QCoro::Task<ApiResult> login(LoginRequest request) const;
    QCoro::Task<ApiResult> secondFactor(SecondFactorRequest request) const;
    QCoro::Task<ApiResult> loginEmailCode(QString ticket) const;
    QCoro::Task<ApiResult> logout(QString token) const;
    QCoro::Task<ApiResult> shared(QString token) const;
    QCoro::Task<ApiResult> autoSave(QString token) const;
    QCoro::Task<ApiResult> setAutoSave(QString token, AutoSaveChange change) const;
    QCoro::Task<ApiResult> vaultKey(QString token) const;
    QCoro::Task<ApiResult> items(QString token) const;
    QCoro::Task<ApiResult> sync(QString token, qint64 since) const;
    QCoro::Task<ApiResult> putItem(QString token, QString id, SealedItemFields fields, qint64 baseVersion) const;
    QCoro::Task<ApiResult> deleteItem(QString token, QString id, qint64 baseVersion) const;
    QCoro::Task<ApiResult> folders(QString token) const;
    QCoro::Task<ApiResult> putFolders(QString token, FolderFields fields, qint64 baseVersion) const;
    QCoro::Task<ApiResult> pinSetup(QString token, QString authHash, QString pinAuth) const;
    QCoro::Task<ApiResult> pinUnlock(QString token, QString pinAuth) const;
    QCoro::Task<ApiResult> pinDisable(QString token) const;
    QCoro::Task<ApiResult> putSharedItem(QString token, QString collectionId, QString itemId, SealedItemFields fields,
                                         qint64 keyVersion, qint64 baseVersion) const;
    QCoro::Task<ApiResult> deleteSharedItem(QString token, QString collectionId, QString itemId,
                                            qint64 baseVersion) const;

private:
    QString m_origin;
    FetchFunction m_fetch;
    QString m_basePath;
};

// The three hello endpoints. Its failure envelope differs from the main client's: a `code` longer than
// 64 characters makes the envelope invalid ("error"), and `attemptsLeft` is not read.
class HelloApiClient
{
public:
    HelloApiClient(QString origin, FetchFunction fetch, QString basePath = QStringLiteral("/api/desktop"));

    QCoro::Task<ApiResult> helloSetup(QString token, QString authHash) const;
    QCoro::Task<ApiResult> helloUnlock(QString token) const;
    QCoro::Task<ApiResult> helloDisable(QString token) const;

private:
    QString m_origin;
    FetchFunction m_fetch;
    QString m_basePath;
};

} // namespace tamrel::engine
