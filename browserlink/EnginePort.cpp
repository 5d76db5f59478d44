/*
 * Passes the browser's requests to the engine's offers and turns their typed answers into JSON.
 * The asynchronous calls take their arguments by value, so nothing depends on the caller's strings
 * once a call has suspended. Alongside this, the class follows the engine's status and remembers
 * whether it was last unlocked, so that leaving that state is signalled once.
 */
#include "browserlink/EnginePort.h"

#include "engine/EngineStatus.h"
#include "engine/OfferAnswers.h"
#include "engine/Offers.h"
#include "engine/SessionState.h"
#include "engine/VaultEngine.h"

namespace tamrel::browserlink {

// m_wasUnlocked starts from the engine's present state, so an engine already unlocked at this
// point still gives the signal on its first lock. isUnlocked() reads m_engine during
// initialization, so m_engine must stay declared before m_wasUnlocked.
EnginePort::EnginePort(engine::VaultEngine& engine, QObject* parent)
    : QObject(parent), m_engine(engine), m_wasUnlocked(isUnlocked())
{
    connect(&m_engine, &engine::VaultEngine::statusChanged, this, [this](const engine::EngineStatus& status) {
        const bool unlocked = status.state == engine::SessionState::Unlocked;
        // Only the step out of unlocked counts: unlocked to locked emits, while locked to
        // signed-out or a repeated unlocked status does not.
        const bool left = m_wasUnlocked && !unlocked;
        // Stored before the signal goes out, so a slot that causes another status change does not
        // set off a second signal for the same step.
        m_wasUnlocked = unlocked;
        if (left)
            Q_EMIT leftUnlocked();
    });
}

QString EnginePort::stateWord() const
{
    return engine::toWord(m_engine.status().state);
}

bool EnginePort::isUnlocked() const
{
    return m_engine.status().state == engine::SessionState::Unlocked;
}

// The offers answer typed values; the browser's wire is their JSON, written by the engine's one mapping.
QCoro::Task<QJsonObject> EnginePort::autofillMatches(QString pageUrl)
{
    QCoro::Task<engine::AutofillMatches> matching = m_engine.offers().autofillMatches(std::move(pageUrl));
    co_return engine::toJson(co_await matching);
}

QCoro::Task<QJsonObject> EnginePort::autofillFill(QString pageUrl, QString id)
{
    QCoro::Task<engine::Outcome<engine::FilledLogin>> filling =
        m_engine.offers().autofillFill(std::move(pageUrl), std::move(id));
    co_return engine::toJson(co_await filling);
}

QCoro::Task<QJsonObject> EnginePort::list(std::optional<QString> pageUrl)
{
    QCoro::Task<engine::LoginList> listing = m_engine.offers().list(std::move(pageUrl));
    co_return engine::toJson(co_await listing);
}

// Not a coroutine itself: the engine's task is returned as it is, because the value needs no
// mapping to JSON.
QCoro::Task<std::optional<QJsonValue>> EnginePort::secret(QString id, QString field)
{
    return m_engine.offers().secret(std::move(id), std::move(field));
}

QCoro::Task<QJsonObject> EnginePort::offerSave(QString pageUrl, QString slot, QString username, QString password)
{
    QCoro::Task<engine::OfferAnswer> offering =
        m_engine.offers().offerSave(std::move(pageUrl), std::move(slot), std::move(username), std::move(password));
    co_return engine::toJson(co_await offering);
}

QCoro::Task<QJsonObject> EnginePort::offerCard(QString pageUrl, QString slot, QJsonObject card)
{
    // Filled by position: number, holder, expiry, cvv. All four are passed as texts, so a swapped
    // pair would compile unnoticed.
    engine::CardFields fields{
        card.value(QStringLiteral("number")).toString(), card.value(QStringLiteral("holder")).toString(),
        card.value(QStringLiteral("expiry")).toString(), card.value(QStringLiteral("cvv")).toString()};
    QCoro::Task<engine::OfferAnswer> offering =
        m_engine.offers().offerCard(std::move(pageUrl), std::move(slot), std::move(fields));
    co_return engine::toJson(co_await offering);
}

// Answers within the call, without suspending, so references to the caller's strings are enough.
QJsonObject EnginePort::pendingOffer(const QString& pageUrl, const QString& slot)
{
    return engine::toJson(m_engine.offers().pendingOffer(pageUrl, slot));
}

QCoro::Task<QJsonObject> EnginePort::answerOffer(QString pageUrl, QString slot, QString offerId, QString answer)
{
    QCoro::Task<engine::Outcome<engine::OfferSettled>> answering =
        m_engine.offers().answerOffer(std::move(pageUrl), std::move(slot), std::move(offerId), std::move(answer));
    co_return engine::toJson(co_await answering);
}

} // namespace tamrel::browserlink
