#pragma once

// A hello provider for tests: the platform key is simulated (there is none on this machine) with a
// deterministic "signature" derived from a key seed and the challenge; the entry is kept in memory with the
// secure store's read rules; the three server calls are the real hello client over the test's fetch.

#include "engine/ApiClient.h"
#include "engine/HelloProvider.h"
#include "engine/StoreError.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>

#include <optional>

namespace tamrel::test {

class FakeHelloProvider : public engine::HelloProvider
{
public:
    FakeHelloProvider(const QString& origin, engine::FetchFunction fetch) : m_api(origin, std::move(fetch)) {}

    QCoro::Task<bool> available() override
    {
        const bool answer = isAvailable;
        co_return answer;
    }
    QCoro::Task<bool> createKey() override
    {
        ++createCalls;
        const bool answer = createSucceeds;
        co_return answer;
    }
    QCoro::Task<std::optional<crypto::SecretBytes>> sign(QByteArray challenge) override
    {
        ++signCalls;
        challenges.append(challenge);
        if (!signSucceeds)
            co_return std::nullopt;
        co_return crypto::SecretBytes::copyOf(signatureFor(challenge));
    }
    // What the simulated platform key answers for `challenge`: the same bytes every time for one key seed.
    QByteArray signatureFor(const QByteArray& challenge) const
    {
        return QCryptographicHash::hash(keySeed + challenge, QCryptographicHash::Sha512).left(signatureLength);
    }

    QCoro::Task<std::optional<crypto::HelloBlob>> loadBlob(QString deviceId) override
    {
        std::optional<crypto::HelloBlob> found;
        if (blob && blob->deviceId == deviceId.toLower() && blob->iv.size() == 12 && blob->ciphertext.size() == 32 &&
            blob->tag.size() == 16)
            found = blob;
        co_return found;
    }
    QCoro::Task<> saveBlob(crypto::HelloBlob value) override
    {
        if (failSave)
            throw engine::StoreError(QStringLiteral("the secure store is not available"));
        blob = std::move(value);
        co_return;
    }
    QCoro::Task<> deleteBlob() override
    {
        if (failDelete)
            throw engine::StoreError(QStringLiteral("the secure store is not available"));
        ++deletes;
        blob.reset();
        co_return;
    }

    QCoro::Task<engine::ApiResult> setup(QString token, QString authHash) override
    {
        return m_api.helloSetup(std::move(token), std::move(authHash));
    }
    QCoro::Task<engine::ApiResult> unlock(QString token) override { return m_api.helloUnlock(std::move(token)); }
    QCoro::Task<engine::ApiResult> disable(QString token) override { return m_api.helloDisable(std::move(token)); }

    bool isAvailable = true;
    bool createSucceeds = true;
    bool signSucceeds = true;
    QByteArray keySeed = QByteArrayLiteral("platform key 1"); // a new seed is a replaced platform key
    qsizetype signatureLength = 64;
    bool failSave = false;
    bool failDelete = false;

    std::optional<crypto::HelloBlob> blob; // the secure-store entry "hello"
    int createCalls = 0;
    int signCalls = 0;
    int deletes = 0;
    QList<QByteArray> challenges;

private:
    engine::HelloApiClient m_api;
};

} // namespace tamrel::test
