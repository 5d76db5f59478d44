/*
 * Turns each server operation into one HTTP request and its answer into an ApiResult. A public
 * method fills a Call with method, path, token and body and picks the answer's shape; send builds
 * the request from it and perform awaits the fetch. interpret then sorts the response into a
 * network failure, a checked success, an answer of the wrong shape, or a failure read from the
 * server's error envelope. The two client classes share this path and differ in which envelope
 * they ask for. Their members are only read after construction, so calls do not affect one
 * another.
 */
#include "engine/ApiClient.h"

#include "engine/ApiShapes.h"
#include "engine/OrderedJsonObject.h"
#include "engine/Shape.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <utility>

namespace tamrel::engine {
namespace {

Q_LOGGING_CATEGORY(lcApi, "tamrel.engine.api")

enum class Envelope { Main, Hello };

// One operation before it becomes a request. An absent token means no authorization header. An
// absent body differs from an empty object: the empty object still sends a JSON body with its
// content type, as logout does.
struct Call
{
    QString method;
    // Appended to the origin as it stands, query included, so ids must already have gone through
    // pathSegment.
    QString path;
    std::optional<QString> token;
    std::optional<OrderedJsonObject> body;
};

const QString kGet = QStringLiteral("GET");
const QString kPost = QStringLiteral("POST");
const QString kPut = QStringLiteral("PUT");
const QString kDelete = QStringLiteral("DELETE");

// Describes what a failed answer must look like before its code is believed. Both variants demand
// `ok` to be exactly false, so a success answer can never pass as a failure. The statics are built
// on first use and returned by reference.
const Shape& failureEnvelopeShape(Envelope kind)
{
    static const Shape main =
        Shape::record({required(QStringLiteral("ok"), Shape::literal(false)),
                       required(QStringLiteral("error"),
                                Shape::record({required(QStringLiteral("code"), Shape::string()),
                                               optional(QStringLiteral("ticket"), Shape::string()),
                                               optional(QStringLiteral("methods"), Shape::listOf(Shape::string())),
                                               optional(QStringLiteral("attemptsLeft"), Shape::integer())}))});
    // Leaving attemptsLeft unlisted means it is neither checked nor carried.
    static const Shape hello =
        Shape::record({required(QStringLiteral("ok"), Shape::literal(false)),
                       required(QStringLiteral("error"),
                                Shape::record({required(QStringLiteral("code"), Shape::string(0, 64)),
                                               optional(QStringLiteral("ticket"), Shape::string()),
                                               optional(QStringLiteral("methods"), Shape::listOf(Shape::string()))}))});
    return kind == Envelope::Hello ? hello : main;
}

// Escapes what encodeURIComponent escapes, so every client of the server produces the same paths.
QString pathSegment(const QString& id)
{
    // The second argument lists what stays unescaped besides letters, digits and "-._~". A slash
    // is escaped, so "a/b" becomes "a%2Fb" and an id cannot add a path segment or start a query.
    // The encoded bytes are pure ASCII, which makes fromLatin1 lossless.
    return QString::fromLatin1(QUrl::toPercentEncoding(id, QByteArrayLiteral("!'()*")));
}

// Writes the six fields common to personal and shared items and hands back the same body, so that
// callers can chain the version fields after them. The names must match those in sealedItemFields,
// which checks them on the way back.
OrderedJsonObject& addSealedFields(OrderedJsonObject& body, const SealedItemFields& fields)
{
    return body.add(QStringLiteral("ciphertext"), fields.ciphertext)
        .add(QStringLiteral("iv"), fields.iv)
        .add(QStringLiteral("tag"), fields.tag)
        .add(QStringLiteral("encryptedName"), fields.encryptedName)
        .add(QStringLiteral("nameIv"), fields.nameIv)
        .add(QStringLiteral("nameTag"), fields.nameTag);
}

// Leaves the key out altogether when there is no value, rather than sending null. A value that is
// set but empty is still sent.
OrderedJsonObject& addIfSet(OrderedJsonObject& body, const QString& key, const std::optional<QString>& value)
{
    if (value)
        body.add(key, *value);
    return body;
}

FetchRequest buildRequest(const QString& origin, const Call& call)
{
    FetchRequest request;
    request.method = call.method;
    request.url = origin + call.path;
    if (call.token)
        request.headers.append({QByteArrayLiteral("authorization"), "Bearer " + call.token->toUtf8()});
    // Tests whether a body is present, not whether it has fields, so an empty object also gets the
    // content type.
    if (call.body) {
        request.headers.append({QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json")});
        request.body = call.body->toJson();
    }
    return request;
}

// The order of the tests decides the outcome. Status 0 is given for "network" and "bad_response",
// where no usable answer arrived; the other failures keep the HTTP status. The response is taken
// by value so that its body can be released halfway through.
ApiResult interpret(const FetchRequest& request, FetchResponse response, const Shape& answer, Envelope kind)
{
    if (response.transportFailed)
        return ApiResult::failure(0, QStringLiteral("network"));

    // Both envelopes are records, so a body that is not a JSON record (or not JSON at all) matches neither.
    const QJsonDocument document = QJsonDocument::fromJson(response.body);
    // The text of a large answer is as large again as what was read from it: let it go at once.
    response.body = QByteArray();
    // For anything but a JSON object this is an empty object, so the lookups of `ok` and `data`
    // below find nothing and the success branch is skipped.
    const QJsonObject body = document.object();
    // Undefined keeps "not an object" apart from an empty object when the envelope is checked.
    const QJsonValue bodyValue = document.isObject() ? QJsonValue(body) : QJsonValue(QJsonValue::Undefined);

    const bool successStatus = response.status >= 200 && response.status <= 299;
    // Success needs a 2xx status, a boolean true and a `data` key, whose value may be null. A 200
    // with {"ok": true} and no data goes on to the envelope check, fails it because `ok` is not
    // false, and ends as status 200 with code "error".
    if (successStatus && body.value(QStringLiteral("ok")) == QJsonValue(true) &&
        body.contains(QStringLiteral("data"))) {
        const ShapeResult checked = answer.check(body.value(QStringLiteral("data")));
        if (checked.ok)
            return ApiResult::success(checked.value);
        qCWarning(lcApi) << "answer to" << request.method << request.url << "failed its shape at" << checked.field;
        // The real status was 2xx, but 0 tells the caller that nothing usable came. The code
        // differs from "network", so isNetworkFailure stays false.
        return ApiResult::failure(0, QStringLiteral("bad_response"));
    }

    // Reached with 2xx statuses too: a 200 carrying a valid failure envelope is reported with
    // status 200 and the server's own code.
    const ShapeResult envelope = failureEnvelopeShape(kind).check(bodyValue);
    if (!envelope.ok)
        return ApiResult::failure(response.status, QStringLiteral("error"));
    // Reads from the checked value, not from `body`, so fields the envelope does not list cannot
    // reach the result. This is what keeps `attemptsLeft` out of hello failures.
    const QJsonObject error = envelope.value.toObject().value(QStringLiteral("error")).toObject();
    ApiResult result = ApiResult::failure(response.status, error.value(QStringLiteral("code")).toString());
    // A missing ticket reads as an empty string, which is how ApiResult expresses that none was
    // sent.
    result.ticket = error.value(QStringLiteral("ticket")).toString();
    // Tested for presence so that an empty list from the server stays distinct from no list.
    if (error.contains(QStringLiteral("methods"))) {
        QStringList methods;
        for (const QJsonValue& method : error.value(QStringLiteral("methods")).toArray())
            methods.append(method.toString());
        result.methods = methods;
    }
    // Without this test a missing count would read as 0, the same as having no attempts left.
    if (error.contains(QStringLiteral("attemptsLeft")))
        result.attemptsLeft = error.value(QStringLiteral("attemptsLeft")).toInteger();
    return result;
}

// Takes everything by value: the task must not depend on the client that started it.
QCoro::Task<ApiResult> perform(FetchFunction fetch, FetchRequest request, Shape answer, Envelope kind)
{
    // An unset fetch function is reported like an unreachable server instead of being called.
    if (!fetch)
        co_return ApiResult::failure(0, QStringLiteral("network"));
    // The request lives in the coroutine's own frame, so it outlasts the wait and can still be
    // named in interpret's log message.
    FetchResponse response = co_await fetch(request);
    // Moved, not copied: a copy would share the body's bytes with the local variable, and clearing
    // it in interpret would free nothing.
    co_return interpret(request, std::move(response), answer, kind);
}

// Deliberately a plain function, not a coroutine. Its callers pass temporaries by reference, and
// these are gone once the call returns; by then perform has taken its own copies. With co_await or
// co_return in here, `call` would dangle after the first suspension.
QCoro::Task<ApiResult> send(const FetchFunction& fetch, const QString& origin, const Call& call, const Shape& answer,
                            Envelope kind = Envelope::Main)
{
    return perform(fetch, buildRequest(origin, call), answer, kind);
}

} // namespace

// Origin, base path and endpoint are joined without adding or removing slashes, so a trailing
// slash on either argument would end up doubled in the URL.
ApiClient::ApiClient(QString origin, FetchFunction fetch, QString basePath)
    : m_origin(std::move(origin)), m_fetch(std::move(fetch)), m_basePath(std::move(basePath))
{}

// Sent without a token, like the other steps that come before a session exists.
QCoro::Task<ApiResult> ApiClient::prelogin(QString email) const
{
    OrderedJsonObject body;
    body.add(QStringLiteral("email"), email);
    return send(m_fetch, m_origin, {kPost, m_basePath + QStringLiteral("/prelogin"), {}, body}, preloginAnswerShape());
}

// An unset device id is left out of the body. The answer has the same shape as that of
// secondFactor, so both ways of getting a session read alike.
QCoro::Task<ApiResult> ApiClient::login(LoginRequest request) const
{
    OrderedJsonObject body;
    body.add(QStringLiteral("email"), request.email).add(QStringLiteral("authHash"), request.authHash);
    addIfSet(body, QStringLiteral("deviceId"), request.deviceId)
        .add(QStringLiteral("deviceName"), request.deviceName)
        .add(QStringLiteral("replaceDevice"), request.replaceDevice);
    return send(m_fetch, m_origin, {kPost, m_basePath + QStringLiteral("/login"), {}, body}, sessionAnswerShape());
}

// Sends whichever proofs are set, without counting them; setting just one is up to the caller. The
// ticket stands in for the session token, which does not exist yet.
QCoro::Task<ApiResult> ApiClient::secondFactor(SecondFactorRequest request) const
{
    OrderedJsonObject body;
    body.add(QStringLiteral("ticket"), request.ticket);
    addIfSet(body, QStringLiteral("code"), request.code);
    addIfSet(body, QStringLiteral("backupCode"), request.backupCode);
    addIfSet(body, QStringLiteral("pinAuth"), request.pinAuth);
    addIfSet(body, QStringLiteral("emailCode"), request.emailCode);
    body.add(QStringLiteral("replaceDevice"), request.replaceDevice);
    return send(m_fetch, m_origin, {kPost, m_basePath + QStringLiteral("/login/2fa"), {}, body}, sessionAnswerShape());
}

QCoro::Task<ApiResult> ApiClient::loginEmailCode(QString ticket) const
{
    OrderedJsonObject body;
    body.add(QStringLiteral("ticket"), ticket);
    return send(m_fetch, m_origin, {kPost, m_basePath + QStringLiteral("/login/2fa/email"), {}, body},
                anythingAnswerShape());
}

// The answer's `data` may be any value, but the key must be there: interpret treats a 2xx answer
// without it as a failure.
QCoro::Task<ApiResult> ApiClient::logout(QString token) const
{
    return send(m_fetch, m_origin, {kPost, m_basePath + QStringLiteral("/logout"), token, OrderedJsonObject()},
                anythingAnswerShape());
}

QCoro::Task<ApiResult> ApiClient::shared(QString token) const
{
    return send(m_fetch, m_origin, {kGet, m_basePath + QStringLiteral("/shared"), token, {}}, sharedAnswerShape());
}

// From here on the paths are fixed and do not follow m_basePath, which covers only login, logout
// and the shared collections.
QCoro::Task<ApiResult> ApiClient::autoSave(QString token) const
{
    return send(m_fetch, m_origin, {kGet, QStringLiteral("/api/account/auto-save"), token, {}}, autoSaveAnswerShape());
}

// Only the switches that are set go into the body, so an unset one is not sent as false. The
// answer carries both, as for autoSave.
QCoro::Task<ApiResult> ApiClient::setAutoSave(QString token, AutoSaveChange change) const
{
    OrderedJsonObject body;
    if (change.logins)
        body.add(QStringLiteral("logins"), *change.logins);
    if (change.cards)
        body.add(QStringLiteral("cards"), *change.cards);
    return send(m_fetch, m_origin, {kPost, QStringLiteral("/api/account/auto-save"), token, body},
                autoSaveAnswerShape());
}

QCoro::Task<ApiResult> ApiClient::vaultKey(QString token) const
{
    return send(m_fetch, m_origin, {kGet, QStringLiteral("/api/auth/vault-key"), token, {}}, vaultKeyRecordShape());
}

QCoro::Task<ApiResult> ApiClient::items(QString token) const
{
    return send(m_fetch, m_origin, {kGet, QStringLiteral("/api/vault/items"), token, {}}, itemsAnswerShape());
}

// Fetches a single page. The `more`, `reset` and `revision` fields are handed to the caller, who
// decides whether to ask again and from which revision.
QCoro::Task<ApiResult> ApiClient::sync(QString token, qint64 since) const
{
    return send(m_fetch, m_origin, {kGet, QStringLiteral("/api/vault/sync?since=") + QString::number(since), token, {}},
                syncAnswerShape());
}

// The base version travels in the body next to the sealed fields; deleteItem, which sends no body,
// puts it in the query instead.
QCoro::Task<ApiResult> ApiClient::putItem(QString token, QString id, SealedItemFields fields, qint64 baseVersion) const
{
    OrderedJsonObject body;
    addSealedFields(body, fields).add(QStringLiteral("baseVersion"), baseVersion);
    return send(m_fetch, m_origin, {kPut, QStringLiteral("/api/vault/items/") + pathSegment(id), token, body},
                putItemAnswerShape());
}

QCoro::Task<ApiResult> ApiClient::deleteItem(QString token, QString id, qint64 baseVersion) const
{
    const QString path = QStringLiteral("/api/vault/items/") + pathSegment(id) + QStringLiteral("?baseVersion=") +
                         QString::number(baseVersion);
    return send(m_fetch, m_origin, {kDelete, path, token, {}}, deleteItemAnswerShape());
}

QCoro::Task<ApiResult> ApiClient::folders(QString token) const
{
    return send(m_fetch, m_origin, {kGet, QStringLiteral("/api/vault/folders"), token, {}}, foldersAnswerShape());
}

// Answered with the same shape as folders, so the caller can read the stored record from either
// call.
QCoro::Task<ApiResult> ApiClient::putFolders(QString token, FolderFields fields, qint64 baseVersion) const
{
    OrderedJsonObject body;
    body.add(QStringLiteral("ciphertext"), fields.ciphertext)
        .add(QStringLiteral("iv"), fields.iv)
        .add(QStringLiteral("tag"), fields.tag)
        .add(QStringLiteral("baseVersion"), baseVersion);
    return send(m_fetch, m_origin, {kPut, QStringLiteral("/api/vault/folders"), token, body}, foldersAnswerShape());
}

// The answer carries a server share in the same shape as that of pinUnlock, so one reader serves
// both.
QCoro::Task<ApiResult> ApiClient::pinSetup(QString token, QString authHash, QString pinAuth) const
{
    OrderedJsonObject body;
    body.add(QStringLiteral("authHash"), authHash).add(QStringLiteral("pinAuth"), pinAuth);
    return send(m_fetch, m_origin, {kPost, QStringLiteral("/api/pin/setup"), token, body}, serverShareAnswerShape());
}

QCoro::Task<ApiResult> ApiClient::pinUnlock(QString token, QString pinAuth) const
{
    OrderedJsonObject body;
    body.add(QStringLiteral("pinAuth"), pinAuth);
    return send(m_fetch, m_origin, {kPost, QStringLiteral("/api/pin/unlock"), token, body}, serverShareAnswerShape());
}

QCoro::Task<ApiResult> ApiClient::pinDisable(QString token) const
{
    return send(m_fetch, m_origin, {kDelete, QStringLiteral("/api/pin"), token, {}}, anythingAnswerShape());
}

// Besides the base version this sends the version of the collection key the fields were sealed
// under. The two ids are escaped separately, so the slashes between the segments remain
// separators.
QCoro::Task<ApiResult> ApiClient::putSharedItem(QString token, QString collectionId, QString itemId,
                                                SealedItemFields fields, qint64 keyVersion, qint64 baseVersion) const
{
    OrderedJsonObject body;
    addSealedFields(body, fields)
        .add(QStringLiteral("keyVersion"), keyVersion)
        .add(QStringLiteral("baseVersion"), baseVersion);
    const QString path = QStringLiteral("/api/collections/") + pathSegment(collectionId) + QStringLiteral("/items/") +
                         pathSegment(itemId);
    return send(m_fetch, m_origin, {kPut, path, token, body}, putSharedItemAnswerShape());
}

// Unlike deleteItem, this accepts any `data`, so no new version or revision can be relied on in
// the result.
QCoro::Task<ApiResult> ApiClient::deleteSharedItem(QString token, QString collectionId, QString itemId,
                                                   qint64 baseVersion) const
{
    const QString path = QStringLiteral("/api/collections/") + pathSegment(collectionId) + QStringLiteral("/items/") +
                         pathSegment(itemId) + QStringLiteral("?baseVersion=") + QString::number(baseVersion);
    return send(m_fetch, m_origin, {kDelete, path, token, {}}, anythingAnswerShape());
}

HelloApiClient::HelloApiClient(QString origin, FetchFunction fetch, QString basePath)
    : m_origin(std::move(origin)), m_fetch(std::move(fetch)), m_basePath(std::move(basePath))
{}

// Envelope::Hello has to be passed in each method of this class: send defaults to the main
// envelope, and leaving it out would compile and quietly apply the other failure rules.
QCoro::Task<ApiResult> HelloApiClient::helloSetup(QString token, QString authHash) const
{
    OrderedJsonObject body;
    body.add(QStringLiteral("authHash"), authHash);
    return send(m_fetch, m_origin, {kPost, m_basePath + QStringLiteral("/hello/setup"), token, body},
                helloServerShareAnswerShape(), Envelope::Hello);
}

QCoro::Task<ApiResult> HelloApiClient::helloUnlock(QString token) const
{
    return send(m_fetch, m_origin, {kPost, m_basePath + QStringLiteral("/hello/unlock"), token, OrderedJsonObject()},
                helloServerShareAnswerShape(), Envelope::Hello);
}

QCoro::Task<ApiResult> HelloApiClient::helloDisable(QString token) const
{
    return send(m_fetch, m_origin, {kDelete, m_basePath + QStringLiteral("/hello"), token, {}}, anythingAnswerShape(),
                Envelope::Hello);
}

} // namespace tamrel::engine
