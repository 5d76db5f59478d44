/*
 * Keeps the list of paired browsers in memory and mirrors it as one JSON text in the host's secure
 * store. Every public operation first awaits load(), which fills the list unless it is already
 * there; changes are then made in memory and sent out whole by writeThrough(). An unset m_pairings
 * means the store's content is unknown, which differs from a known empty list. A failed write
 * unsets it again, so the next operation goes back to the store.
 */
#include "browserlink/PairingStore.h"

#include "bridge/HostBridge.h"
#include "crypto/Encoding.h"
#include "crypto/Random.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QUuid>

#include <openssl/crypto.h>

namespace tamrel::browserlink {
namespace {

Q_LOGGING_CATEGORY(lcLink, "tamrel.browserlink")

const QString kEntry = QStringLiteral("browsers");
constexpr qsizetype kKeyBytes = 32;
// The host's limit for one secure-store entry.
constexpr qsizetype kMaxEntryBytes = 2000;

// Both add() and accepts() hash through here, so another digest would make every pairing already
// stored fail its check.
QByteArray keyHash(QByteArrayView key)
{
    return QCryptographicHash::hash(key, QCryptographicHash::Sha256);
}

// The hash is written as Base64, 44 characters for 32 bytes, because JSON has no raw bytes. The
// time goes through a double, which holds whole milliseconds exactly up to 2^53.
QByteArray encode(const QList<BrowserPairing>& pairings)
{
    QJsonArray list;
    for (const BrowserPairing& pairing : pairings)
        list.append(QJsonObject{{QStringLiteral("id"), pairing.id},
                                {QStringLiteral("browser"), pairing.browser},
                                {QStringLiteral("keyHash"), QString::fromLatin1(pairing.keyHash.toBase64())},
                                {QStringLiteral("created"), double(pairing.createdAt)}});
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

// The entry read strictly: a record that fails a check is dropped, as if it had never been paired.
QList<BrowserPairing> decode(const QString& text)
{
    QList<BrowserPairing> pairings;
    // Text that is not a JSON array gives an empty list here, not an error.
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    const QJsonArray list = document.array();
    for (const QJsonValue& value : list) {
        const QJsonObject record = value.toObject();
        BrowserPairing pairing;
        pairing.id = record.value(QStringLiteral("id")).toString();
        pairing.browser = record.value(QStringLiteral("browser")).toString();
        pairing.keyHash = QByteArray::fromBase64(record.value(QStringLiteral("keyHash")).toString().toLatin1());
        pairing.createdAt = qint64(record.value(QStringLiteral("created")).toDouble());
        // The hash must have the 32 bytes of a SHA-256, because accepts() compares that many and
        // would read past the end of a shorter one. Base64 decoding skips characters it does not
        // know, so damaged text shows up here as a wrong size.
        if (QUuid::fromString(pairing.id).isNull() || pairing.keyHash.size() != 32 || pairing.browser.isEmpty())
            continue;
        pairings.append(pairing);
    }
    return pairings;
}

} // namespace

PairingStore::PairingStore(bridge::HostBridge& bridge, QObject* parent) : QObject(parent), m_bridge(bridge) {}

QCoro::Task<> PairingStore::load()
{
    if (m_pairings)
        co_return;
    QCoro::Task<host::CommandResult> reading =
        m_bridge.call(QStringLiteral("store_get"), {{QStringLiteral("key"), kEntry}});
    const host::CommandResult result = co_await reading;
    // Another caller may have loaded the list, and even changed it, while this one waited.
    // Assigning the older answer would undo that change.
    if (m_pairings)
        co_return;
    if (!result.ok) {
        // Not remembered: the next question asks the store again.
        qCWarning(lcLink) << "cannot read the paired browsers:" << result.error;
        co_return;
    }
    // An answer that is not a string counts as no pairings yet, and the list is then known to be
    // empty.
    m_pairings = result.value.isString() ? decode(result.value.toString()) : QList<BrowserPairing>{};
}

QCoro::Task<QList<BrowserPairing>> PairingStore::pairings()
{
    QCoro::Task<> loading = load();
    co_await loading;
    // A store that could not be read looks the same to the caller as one without pairings.
    co_return m_pairings.value_or(QList<BrowserPairing>{});
}

// Needs m_pairings to be set. The list is encoded and the store call issued before the first
// suspension, so the text matches the list as the caller left it.
QCoro::Task<bool> PairingStore::writeThrough()
{
    QByteArray text = encode(*m_pairings);
    // The oldest pairings stand first and go first. With a 7-letter ASCII name and a 13-digit time
    // a record takes 146 bytes: 13 records with commas and brackets make 1912 bytes and fit, a
    // 14th makes 2059 and pushes out the oldest.
    while (text.size() > kMaxEntryBytes && !m_pairings->isEmpty()) {
        m_pairings->removeFirst();
        text = encode(*m_pairings);
    }
    // The host runs store jobs in the order they were issued, and each carries the whole list as it stands
    // now: the last one written holds every change made before it.
    QCoro::Task<host::CommandResult> writing =
        m_bridge.call(QStringLiteral("store_set"),
                      {{QStringLiteral("key"), kEntry}, {QStringLiteral("value"), QString::fromUtf8(text)}});
    const host::CommandResult result = co_await writing;
    if (!result.ok) {
        qCWarning(lcLink) << "cannot write the paired browsers:" << result.error;
        // What the store holds is unknown now: the next question reads it again.
        m_pairings.reset();
        co_return false;
    }
    Q_EMIT changed();
    co_return true;
}

QCoro::Task<std::optional<NewPairing>> PairingStore::add(QString browser, qint64 now)
{
    QCoro::Task<> loading = load();
    co_await loading;
    // Checked after the wait, since load() can end without a list. Nothing suspends between this
    // check and the append, so the list cannot be unset in between.
    if (!m_pairings)
        co_return std::nullopt;
    NewPairing pairing{QUuid::createUuid().toString(QUuid::WithoutBraces), crypto::randomBytes(kKeyBytes)};
    m_pairings->append({pairing.id, browser.left(kMaxBrowserNameLength), keyHash(pairing.key.view()), now});
    QCoro::Task<bool> writing = writeThrough();
    if (!co_await writing)
        co_return std::nullopt;
    // The key leaves only after the write has succeeded; the list itself holds just its hash, so
    // the key cannot be handed out again later.
    co_return std::optional<NewPairing>(std::move(pairing));
}

QCoro::Task<bool> PairingStore::revoke(QString id)
{
    QCoro::Task<> loading = load();
    co_await loading;
    if (!m_pairings)
        co_return false;
    // An unknown id removes nothing, yet the list is still written and the result is that of the
    // write.
    m_pairings->removeIf([&id](const BrowserPairing& pairing) { return pairing.id == id; });
    QCoro::Task<bool> writing = writeThrough();
    co_return co_await writing;
}

QCoro::Task<bool> PairingStore::accepts(QString id, QByteArray key)
{
    crypto::SecretBytes secret = crypto::SecretBytes::takeFrom(key);
    QCoro::Task<> loading = load();
    co_await loading;
    // Without a readable list no key is accepted, and a key of the wrong length is refused before
    // it is hashed.
    if (!m_pairings || secret.size() != kKeyBytes)
        co_return false;
    const QByteArray hash = keyHash(secret.view());
    for (const BrowserPairing& pairing : std::as_const(*m_pairings)) {
        // The first record with this id decides. The id is compared in the ordinary way; only the
        // hashes need the constant-time comparison.
        if (pairing.id == id)
            co_return CRYPTO_memcmp(pairing.keyHash.constData(), hash.constData(), size_t(hash.size())) == 0;
    }
    co_return false;
}

} // namespace tamrel::browserlink
