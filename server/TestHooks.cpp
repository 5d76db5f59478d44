/*
 * Builds a table of test endpoints, each pairing a method and path with a lambda that turns the
 * request into a call on one of the server's own objects. The handlers keep no state themselves;
 * whatever they change lives in the clock, fault injector or item service that the rest of the
 * server uses.
 */
#include "server/TestHooks.h"

#include "server/Accounts.h"
#include "server/ApiError.h"
#include "server/Clock.h"
#include "server/FaultInjector.h"
#include "server/ItemService.h"
#include "server/JsonFields.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tamrel::server {

TestHooks::TestHooks(Clock& clock, FaultInjector& faults, ItemService& items, Accounts& accounts)
    : m_clock(clock), m_faults(faults), m_items(items), m_accounts(accounts)
{}

QList<TestHooks::Hook> TestHooks::hooks()
{
    // The lambdas capture this, so the TestHooks object must outlive the returned list and every
    // copy of its handlers.
    QList<Hook> list;
    list.append(
        {QStringLiteral("POST"), QStringLiteral("__test/faults"), [this](const ApiRequest& r, const QStringList&) {
             // Unparsable input gives a null document, which is not an object either, so this one
             // test covers both cases.
             const QJsonDocument document = QJsonDocument::fromJson(r.body);
             if (!document.isObject())
                 throw ApiError::badRequest(QStringLiteral("the body must be a JSON object"));
             m_faults.arm(document.object());
             return QJsonValue(QJsonObject());
         }});
    list.append(
        {QStringLiteral("DELETE"), QStringLiteral("__test/faults"), [this](const ApiRequest&, const QStringList&) {
             m_faults.clear();
             return QJsonValue(QJsonObject());
         }});
    list.append(
        {QStringLiteral("POST"), QStringLiteral("__test/clock"), [this](const ApiRequest& r, const QStringList&) {
             const qint64 advance = JsonFields::parse(r.body).integer(QStringLiteral("advanceMs"));
             // Zero is allowed and simply reads the current time.
             if (advance < 0)
                 throw ApiError::badRequest(QStringLiteral("the clock only moves forward"));
             m_clock.advance(advance);
             return QJsonValue(QJsonObject{{QStringLiteral("now"), m_clock.nowMs()}});
         }});
    list.append(
        {QStringLiteral("POST"), QStringLiteral("__test/items/touch"), [this](const ApiRequest& r, const QStringList&) {
             const JsonFields body = JsonFields::parse(r.body);
             // Tests know an account by its email, while touch() needs the account id, hence the
             // lookup first.
             const std::optional<Account> account = m_accounts.byEmail(body.text(QStringLiteral("email")));
             if (!account)
                 throw ApiError::notFound();
             return QJsonValue(m_items.touch(account->id, body.text(QStringLiteral("id"))));
         }});
    return list;
}

} // namespace tamrel::server
