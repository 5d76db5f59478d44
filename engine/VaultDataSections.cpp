// The account's one encrypted section list: reading it, and editing it against concurrent writers.

#include "engine/VaultData.h"

#include "crypto/Encoding.h"
#include "engine/EngineLog.h"
#include "engine/ErrorKeys.h"

namespace tamrel::engine {
namespace {

constexpr int kEditAttempts = 2;

enum class Opened { None, Sections, Unreadable };

struct OpenedSections
{
    Opened outcome = Opened::None;
    crypto::SectionList sections;
};

// No record (or no section list in use) is an empty list; a record that does not open or validate is
// told apart, because writing over it would lose the user's sections.
OpenedSections openSections(bool foldersInUse, const crypto::KeyHandle& vaultKey, const QJsonValue& folderRecord)
{
    if (!foldersInUse || !folderRecord.isObject())
        return {};
    try {
        const QJsonObject record = folderRecord.toObject();
        auto bytes = [&record](const QString& field) {
            return crypto::base64ToBytes(record.value(field).toString());
        };
        const std::optional<QJsonValue> opened = crypto::folders::open(
            vaultKey, {bytes(QStringLiteral("iv")), bytes(QStringLiteral("ciphertext")), bytes(QStringLiteral("tag"))});
        std::optional<crypto::SectionList> sections;
        if (opened)
            sections = crypto::validateSectionList(*opened);
        if (!sections)
            return {Opened::Unreadable, {}};
        for (crypto::Section& section : *sections)
            section.id = section.id.toLower();
        return {Opened::Sections, *sections};
    } catch (...) {
        logSwallowedFailure(QStringLiteral("opening the section list"));
        return {Opened::Unreadable, {}};
    }
}

EngineError sessionErrorOf(const SessionAnswer& failure)
{
    return failure.expired ? EngineError::SignedOut : engineErrorOf(failure);
}

SectionsResult sectionsFailed(EngineError error)
{
    return SectionsResult(error);
}

} // namespace

QCoro::Task<> VaultData::loadFolderRecord(std::shared_ptr<UnlockedState> unlocked, quint64 generation)
{
    if (!m_deps.folders)
        co_return;
    const ApiResult answer = co_await m_deps.api->folders(unlocked->session.token);
    if (answer.ok && m_session.generation() == generation && m_session.isCurrent(unlocked))
        unlocked->setFolders(answer.object().value(QStringLiteral("folders")));
}

crypto::SectionList VaultData::sections()
{
    m_session.endExpiredTwoFactor();
    const std::shared_ptr<UnlockedState> unlocked = m_session.unlocked();
    if (!unlocked)
        return crypto::SectionList();
    return openSections(m_deps.folders, unlocked->vaultKey, unlocked->folders).sections;
}

QCoro::Task<SectionsResult> VaultData::editSections(crypto::SectionEdit edit)
{
    try {
        m_session.endExpiredTwoFactor();
        if (!m_deps.folders)
            co_return sectionsFailed(EngineError::Failed);
        const std::shared_ptr<UnlockedState> unlocked = m_session.unlocked();
        if (!unlocked)
            co_return sectionsFailed(m_session.isLocked() ? EngineError::Failed : EngineError::SignedOut);
        if (unlocked->offline)
            co_return sectionsFailed(EngineError::Offline);
        const QString token = unlocked->session.token;
        // Stored ids are lower case; an edit must find them whatever case the caller used.
        edit.id = edit.id.toLower();

        // Each attempt re-applies the edit to the list as the server has it just now, so a writer that lost
        // the race keeps its change on top of the winner's.
        for (int attempt = 0; attempt < kEditAttempts; ++attempt) {
            QCoro::Task<SessionAnswer> fetching = m_session.call([this, &token] { return m_deps.api->folders(token); });
            const SessionAnswer fetched = co_await fetching;
            if (!fetched.ok)
                co_return sectionsFailed(sessionErrorOf(fetched));
            if (!m_session.isCurrent(unlocked))
                co_return sectionsFailed(EngineError::Failed);
            const QJsonValue record = fetched.object().value(QStringLiteral("folders"));
            unlocked->setFolders(record);

            const OpenedSections stored = openSections(true, unlocked->vaultKey, record);
            if (stored.outcome == Opened::Unreadable)
                co_return sectionsFailed(EngineError::Failed);
            const crypto::SectionEditResult edited = crypto::applySectionEdit(stored.sections, edit);
            if (!edited.ok())
                co_return sectionsFailed(parseEngineError(edited.error).value_or(EngineError::Failed));

            const crypto::EncryptedEnvelope sealed = crypto::folders::seal(unlocked->vaultKey, *edited.sections);
            const FolderFields fields{crypto::bytesToBase64(sealed.ciphertext), crypto::bytesToBase64(sealed.iv),
                                      crypto::bytesToBase64(sealed.tag)};
            const qint64 baseVersion =
                record.isObject() ? record.toObject().value(QStringLiteral("version")).toInteger() : 0;
            QCoro::Task<SessionAnswer> writing =
                m_session.call([&] { return m_deps.api->putFolders(token, fields, baseVersion); });
            const SessionAnswer written = co_await writing;
            if (written.ok) {
                if (m_session.isCurrent(unlocked))
                    unlocked->setFolders(written.object().value(QStringLiteral("folders")));
                m_session.touch();
                co_await saveOfflineCopy(unlocked);
                co_return SectionsResult(*edited.sections);
            }
            if (written.status != 409 || written.code != QStringLiteral("version_conflict"))
                co_return sectionsFailed(sessionErrorOf(written));
        }
        co_return sectionsFailed(EngineError::VersionConflict);
    } catch (...) {
        // A list the cryptography refuses to seal, or a secure store that fails while the session expires.
        logSwallowedFailure(QStringLiteral("changing the section list"));
    }
    co_return sectionsFailed(EngineError::Internal);
}

} // namespace tamrel::engine
