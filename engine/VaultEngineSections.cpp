// The account's one encrypted section list: reading it, and editing it against concurrent writers.

#include "engine/VaultEngine.h"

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

SectionsResult sectionsFailed(const QString& error)
{
    SectionsResult result;
    result.error = error;
    return result;
}

} // namespace

QCoro::Task<crypto::SectionList> VaultEngine::sections()
{
    co_await ready();
    computeStatus();
    const auto* current = std::get_if<std::shared_ptr<UnlockedState>>(&m_state);
    if (!current)
        co_return crypto::SectionList();
    co_return openSections(m_deps.folders, (*current)->vaultKey, (*current)->folders).sections;
}

QCoro::Task<SectionsResult> VaultEngine::editSections(crypto::SectionEdit edit)
{
    try {
        co_await ready();
        computeStatus();
        if (!m_deps.folders)
            co_return sectionsFailed(QStringLiteral("error"));
        const auto* current = std::get_if<std::shared_ptr<UnlockedState>>(&m_state);
        if (!current) {
            co_return sectionsFailed(std::holds_alternative<LockedState>(m_state) ? QStringLiteral("error")
                                                                                  : QStringLiteral("signed_out"));
        }
        const std::shared_ptr<UnlockedState> unlocked = *current;
        if (unlocked->offline)
            co_return sectionsFailed(QStringLiteral("offline"));
        const QString token = unlocked->session.token;
        // Stored ids are lower case; an edit must find them whatever case the caller used.
        edit.id = edit.id.toLower();

        // Each attempt re-applies the edit to the list as the server has it just now, so a writer that lost
        // the race keeps its change on top of the winner's.
        for (int attempt = 0; attempt < kEditAttempts; ++attempt) {
            const ApiResult fetched = co_await m_deps.api->folders(token);
            if (!fetched.ok) {
                if (isUnauthorized(fetched)) {
                    co_await expireSession();
                    co_return sectionsFailed(QStringLiteral("signed_out"));
                }
                co_return sectionsFailed(toErrorKey(fetched));
            }
            if (!isCurrent(unlocked))
                co_return sectionsFailed(QStringLiteral("error"));
            const QJsonValue record = fetched.object().value(QStringLiteral("folders"));
            unlocked->folders = record;

            const OpenedSections stored = openSections(true, unlocked->vaultKey, record);
            if (stored.outcome == Opened::Unreadable)
                co_return sectionsFailed(QStringLiteral("error"));
            const crypto::SectionEditResult edited = crypto::applySectionEdit(stored.sections, edit);
            if (!edited.ok())
                co_return sectionsFailed(edited.error);

            const crypto::EncryptedEnvelope sealed = crypto::folders::seal(unlocked->vaultKey, *edited.sections);
            const FolderFields fields{crypto::bytesToBase64(sealed.ciphertext), crypto::bytesToBase64(sealed.iv),
                                      crypto::bytesToBase64(sealed.tag)};
            const qint64 baseVersion =
                record.isObject() ? record.toObject().value(QStringLiteral("version")).toInteger() : 0;
            const ApiResult written = co_await m_deps.api->putFolders(token, fields, baseVersion);
            if (written.ok) {
                if (isCurrent(unlocked))
                    unlocked->folders = written.object().value(QStringLiteral("folders"));
                m_idle.touch(now());
                co_await saveOfflineCopy(unlocked);
                SectionsResult result;
                result.ok = true;
                result.folders = *edited.sections;
                co_return result;
            }
            if (written.status != 409 || written.code != QStringLiteral("version_conflict")) {
                if (isUnauthorized(written)) {
                    co_await expireSession();
                    co_return sectionsFailed(QStringLiteral("signed_out"));
                }
                co_return sectionsFailed(toErrorKey(written));
            }
        }
        co_return sectionsFailed(QStringLiteral("version_conflict"));
    } catch (...) {
        // A list the cryptography refuses to seal, or a secure store that fails while the session expires.
        logSwallowedFailure(QStringLiteral("changing the section list"));
    }
    co_return sectionsFailed(QStringLiteral("error"));
}

} // namespace tamrel::engine
