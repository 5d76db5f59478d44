/*
 * Answers browser messages, one coroutine each, through checks in a fixed order: a known call,
 * then a valid pairing, then an unlocked engine, then the call's own arguments. answer() makes the
 * first three checks and serves the calls that skip the pairing; unlockedCall() handles the rest
 * and relies on those checks. A JSON object returned here is a result and a text is an error key,
 * so the type alone decides how the answer is framed. The one state kept between calls is whether
 * a pairing question is open.
 */
#include "browserlink/BrowserCalls.h"

#include "browserlink/BrowserLinkUi.h"
#include "browserlink/EnginePort.h"
#include "browserlink/PairingStore.h"
#include "crypto/Encoding.h"
#include "crypto/PasswordGenerator.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>

namespace tamrel::browserlink {
namespace {

const QString kBadRequest = QStringLiteral("bad_request");

// The one list behind both isKnownCall and needsUnlocked. A name added here is accepted and gated
// at once, but it also needs its own branch in unlockedCall, whose last step treats whatever is
// left as "openItem".
const QStringList& unlockedCalls()
{
    static const QStringList calls{QStringLiteral("matches"),      QStringLiteral("fill"),
                                   QStringLiteral("list"),         QStringLiteral("secret"),
                                   QStringLiteral("offerSave"),    QStringLiteral("offerCard"),
                                   QStringLiteral("pendingOffer"), QStringLiteral("answerOffer"),
                                   QStringLiteral("generate"),     QStringLiteral("openItem")};
    return calls;
}

bool isKnownCall(const QString& call)
{
    return call == QStringLiteral("status") || call == QStringLiteral("pair") || call == QStringLiteral("show") ||
           unlockedCalls().contains(call);
}

// The texts `names` of `args`, or nothing when one is missing or not a text.
std::optional<QStringList> texts(const QJsonObject& args, std::initializer_list<const char*> names)
{
    // Filled in the order of the names, so callers may index it: {"url", "id"} gives the url at 0
    // and the id at 1.
    QStringList values;
    for (const char* name : names) {
        const QJsonValue value = args.value(QLatin1String(name));
        // A missing key reads as Undefined and fails here too. An empty text passes, so a caller
        // that minds must check for it.
        if (!value.isString())
            return std::nullopt;
        values.append(value.toString());
    }
    return values;
}

// The engine answers failures as {ok: false, error}; the wire carries them as error answers.
CallAnswer fromEngineAnswer(QJsonObject answer)
{
    // An answer without "ok" counts as a success, because true is the default.
    if (answer.value(QStringLiteral("ok")).toBool(true))
        return answer;
    // {ok: false, error: "x"} becomes the text "x"; a failure without an error text becomes
    // "error".
    return answer.value(QStringLiteral("error")).toString(QStringLiteral("error"));
}

// Level 2 and above give "exact"; 1, 0 and a level that was missing give "domain".
QString matchWord(int level)
{
    return level >= 2 ? QStringLiteral("exact") : QStringLiteral("domain");
}

// Ignores case and needs a hit in one field only. An absent field reads as an empty text and so
// matches no real search.
bool contains(const QJsonObject& item, const QString& search)
{
    for (const char* field : {"name", "username", "url"}) {
        if (item.value(QLatin1String(field)).toString().contains(search, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Takes the pairing by value, because the coroutine can be suspended after the caller's object is
// gone. A missing or half-filled pairing gives false without asking the store.
QCoro::Task<bool> pairedBy(PairingStore& pairings, QJsonObject pairing)
{
    const QJsonValue id = pairing.value(QStringLiteral("id"));
    const QJsonValue key = pairing.value(QStringLiteral("key"));
    if (!id.isString() || !key.isString())
        co_return false;
    // This text is the key in another form, so the copy is wiped straight after decoding, before
    // the result is looked at; a failed decoding is wiped as well.
    QByteArray encoded = key.toString().toLatin1();
    QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    crypto::wipeBytes(encoded);
    // With AbortOnBase64DecodingErrors a stray character fails the decoding instead of being
    // skipped, so a damaged key never reaches the store.
    if (!decoded)
        co_return false;
    QCoro::Task<bool> checking = pairings.accepts(id.toString(), std::move(decoded.decoded));
    co_return co_await checking;
}

// An option that is absent or of the wrong type keeps its default: {"digits": false} changes the
// digits alone. withSomeCharacterClass comes last because it needs all the flags settled.
crypto::PasswordOptions generatorOptions(const QJsonObject& args)
{
    crypto::PasswordOptions options;
    options.length = args.value(QStringLiteral("length")).toDouble(options.length);
    options.lower = args.value(QStringLiteral("lowercase")).toBool(options.lower);
    options.upper = args.value(QStringLiteral("uppercase")).toBool(options.upper);
    options.digits = args.value(QStringLiteral("digits")).toBool(options.digits);
    options.symbols = args.value(QStringLiteral("symbols")).toBool(options.symbols);
    return crypto::withSomeCharacterClass(options);
}

} // namespace

// An empty clock function is replaced by the system clock in milliseconds; passing one in fixes
// the time given to new pairings.
BrowserCalls::BrowserCalls(EnginePort& engine, PairingStore& pairings, BrowserLinkUi& ui, std::function<qint64()> now)
    : m_engine(engine), m_pairings(pairings), m_ui(ui),
      m_now(now ? std::move(now) : [] { return QDateTime::currentMSecsSinceEpoch(); })
{}

// False for unknown names as well as for the calls that work while locked, so BrowserConnection
// leaves those to their ordinary answer.
bool BrowserCalls::needsUnlocked(const QString& call)
{
    return unlockedCalls().contains(call);
}

// The message is held by value, so it stays valid across every suspension below.
QCoro::Task<CallAnswer> BrowserCalls::answer(MessageHead message)
{
    // A missing "args" or "pairing" becomes an empty object and then fails the checks for what it
    // lacks.
    const QJsonObject args = message.object.value(QStringLiteral("args")).toObject();
    const QJsonObject pairing = message.object.value(QStringLiteral("pairing")).toObject();
    // Comes before the pairing check: an unpaired browser sending an unlisted name gets
    // "unknown_call", not "unpaired".
    if (!isKnownCall(message.call))
        co_return QStringLiteral("unknown_call");
    // Answers without a valid pairing too: "paired" is then false beside the engine's state.
    if (message.call == QStringLiteral("status")) {
        QCoro::Task<bool> checking = pairedBy(m_pairings, pairing);
        const bool paired = co_await checking;
        co_return QJsonObject{{QStringLiteral("state"), m_engine.stateWord()}, {QStringLiteral("paired"), paired}};
    }
    if (message.call == QStringLiteral("pair")) {
        QCoro::Task<CallAnswer> pairingCall = pair(args);
        co_return co_await pairingCall;
    }
    if (message.call == QStringLiteral("show")) {
        m_ui.showWindow();
        co_return QJsonObject{};
    }
    QCoro::Task<bool> checking = pairedBy(m_pairings, pairing);
    if (!co_await checking)
        co_return QStringLiteral("unpaired");
    // Asked after the pairing check has been awaited, because the engine may lock during that
    // wait. The state's word goes out as an error key.
    if (!m_engine.isUnlocked())
        co_return m_engine.stateWord();
    QCoro::Task<CallAnswer> call = unlockedCall(message.call, args);
    co_return co_await call;
}

// Checks the name and code, asks the user, and only after a yes stores the pairing. The id and key
// returned are what later messages must carry in "pairing".
QCoro::Task<CallAnswer> BrowserCalls::pair(QJsonObject args)
{
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    const std::optional<QStringList> values = texts(args, {"browser", "code"});
    if (!values)
        co_return kBadRequest;
    // Trimmed before it is measured, shown and stored: "  Home " becomes "Home", and a name of
    // spaces alone is refused. The code is taken as sent.
    const QString browser = values->at(0).trimmed();
    const QString code = values->at(1);
    if (browser.isEmpty() || browser.size() > PairingStore::kMaxBrowserNameLength || !sixDigits.match(code).hasMatch())
        co_return kBadRequest;
    // One question at a time: a second browser asking meanwhile is refused rather than queued behind it.
    if (m_pairingOpen)
        co_return QStringLiteral("pairing_refused");
    // Set with no suspension since the test above, so two calls cannot both pass it. The flag
    // covers every connection that shares this object.
    m_pairingOpen = true;
    QCoro::Task<bool> asking = m_ui.confirmPairing(browser, code);
    const bool confirmed = co_await asking;
    // Cleared before the outcome is looked at, so a refusal also lets the next browser ask.
    m_pairingOpen = false;
    // The same word as for a question already open, so the browser cannot tell the two apart.
    if (!confirmed)
        co_return QStringLiteral("pairing_refused");
    QCoro::Task<std::optional<NewPairing>> adding = m_pairings.add(browser, m_now());
    std::optional<NewPairing> added = co_await adding;
    if (!added)
        co_return QStringLiteral("error");
    // Base64 is the form pairedBy decodes, so the browser can send the key back unchanged.
    co_return QJsonObject{{QStringLiteral("id"), added->id},
                          {QStringLiteral("key"), crypto::bytesToBase64(added->key.view())}};
}

// Expects answer() to have checked the pairing and the engine's state; neither is checked again
// here.
QCoro::Task<CallAnswer> BrowserCalls::unlockedCall(QString call, QJsonObject args)
{
    if (call == QStringLiteral("matches")) {
        const std::optional<QStringList> values = texts(args, {"url"});
        if (!values)
            co_return kBadRequest;
        QCoro::Task<QJsonObject> matching = m_engine.autofillMatches(values->at(0));
        const QJsonObject matches = co_await matching;
        QJsonArray items;
        for (const QJsonValue& value : matches.value(QStringLiteral("items")).toArray()) {
            QJsonObject item = value.toObject();
            // Replaces the engine's number with a word, 2 becoming "exact". The item's other
            // fields pass through as they are.
            item.insert(QStringLiteral("match"), matchWord(item.value(QStringLiteral("match")).toInt()));
            items.append(item);
        }
        co_return QJsonObject{{QStringLiteral("items"), items}};
    }
    if (call == QStringLiteral("fill")) {
        const std::optional<QStringList> values = texts(args, {"url", "id"});
        if (!values)
            co_return kBadRequest;
        QCoro::Task<QJsonObject> filling = m_engine.autofillFill(values->at(0), values->at(1));
        CallAnswer answer = fromEngineAnswer(co_await filling);
        // The wire answer carries its own "ok" outside the result, so the engine's is taken out.
        if (auto* result = std::get_if<QJsonObject>(&answer))
            result->remove(QStringLiteral("ok"));
        co_return answer;
    }
    if (call == QStringLiteral("list")) {
        const QJsonValue url = args.value(QStringLiteral("url"));
        const QJsonValue search = args.value(QStringLiteral("search"));
        // Both are optional, but a value that is present must be a text; an explicit null is
        // refused.
        if ((!url.isUndefined() && !url.isString()) || (!search.isUndefined() && !search.isString()))
            co_return kBadRequest;
        // No url is passed on as nothing rather than as an empty text, which keeps the two apart
        // for the engine.
        QCoro::Task<QJsonObject> listing =
            m_engine.list(url.isString() ? std::optional<QString>(url.toString()) : std::nullopt);
        const QJsonObject listed = co_await listing;
        const QString wanted = search.toString().trimmed();
        QJsonArray items;
        for (const QJsonValue& value : listed.value(QStringLiteral("items")).toArray()) {
            const QJsonObject item = value.toObject();
            // A missing or blank search keeps every item.
            if (!wanted.isEmpty() && !contains(item, wanted))
                continue;
            // Built field by field, so anything else the engine puts in an item stays out of the
            // browser's answer.
            items.append(QJsonObject{{QStringLiteral("id"), item.value(QStringLiteral("id"))},
                                     {QStringLiteral("name"), item.value(QStringLiteral("name"))},
                                     {QStringLiteral("username"), item.value(QStringLiteral("username"))},
                                     {QStringLiteral("url"), item.value(QStringLiteral("url"))},
                                     {QStringLiteral("kind"), QStringLiteral("login")}});
        }
        co_return QJsonObject{{QStringLiteral("items"), items}};
    }
    if (call == QStringLiteral("secret")) {
        const std::optional<QStringList> values = texts(args, {"id", "field"});
        // Any other field name is refused before the engine is asked.
        if (!values || (values->at(1) != QStringLiteral("username") && values->at(1) != QStringLiteral("password")))
            co_return kBadRequest;
        QCoro::Task<std::optional<QJsonValue>> reading = m_engine.secret(values->at(0), values->at(1));
        const std::optional<QJsonValue> value = co_await reading;
        // A value that is not a text, null included, counts as not found.
        if (!value || !value->isString())
            co_return QStringLiteral("not_found");
        co_return QJsonObject{{QStringLiteral("value"), *value}};
    }
    if (call == QStringLiteral("offerSave")) {
        const std::optional<QStringList> values = texts(args, {"url", "slot", "username", "password"});
        if (!values)
            co_return kBadRequest;
        // An empty username or password is still a text and reaches the engine.
        QCoro::Task<QJsonObject> offering =
            m_engine.offerSave(values->at(0), values->at(1), values->at(2), values->at(3));
        co_return co_await offering;
    }
    if (call == QStringLiteral("offerCard")) {
        const std::optional<QStringList> values = texts(args, {"url", "slot"});
        if (!values || !args.value(QStringLiteral("card")).isObject())
            co_return kBadRequest;
        QCoro::Task<QJsonObject> offering =
            m_engine.offerCard(values->at(0), values->at(1), args.value(QStringLiteral("card")).toObject());
        co_return co_await offering;
    }
    if (call == QStringLiteral("pendingOffer")) {
        const std::optional<QStringList> values = texts(args, {"url", "slot"});
        if (!values)
            co_return kBadRequest;
        co_return m_engine.pendingOffer(values->at(0), values->at(1));
    }
    if (call == QStringLiteral("answerOffer")) {
        const std::optional<QStringList> values = texts(args, {"url", "slot", "offerId", "answer"});
        if (!values)
            co_return kBadRequest;
        QCoro::Task<QJsonObject> answering =
            m_engine.answerOffer(values->at(0), values->at(1), values->at(2), values->at(3));
        CallAnswer answer = fromEngineAnswer(co_await answering);
        // Success is reduced to an empty result; only a failure keeps its content.
        if (std::holds_alternative<QJsonObject>(answer))
            co_return QJsonObject{};
        co_return answer;
    }
    if (call == QStringLiteral("generate"))
        co_return QJsonObject{{QStringLiteral("password"), crypto::generatePassword(generatorOptions(args))}};
    // "openItem", the one call left.
    const std::optional<QStringList> values = texts(args, {"id"});
    if (!values)
        co_return kBadRequest;
    // The empty answer says only that the window was asked, not that the item exists.
    m_ui.openItem(values->at(0));
    co_return QJsonObject{};
}

} // namespace tamrel::browserlink
