#include "browserlink/EnginePort.h"

#include "engine/EngineStatus.h"
#include "engine/Offers.h"
#include "engine/SessionState.h"
#include "engine/VaultEngine.h"

namespace tamrel::browserlink {

EnginePort::EnginePort(engine::VaultEngine& engine, QObject* parent)
    : QObject(parent), m_engine(engine), m_wasUnlocked(isUnlocked())
{
    connect(&m_engine, &engine::VaultEngine::statusChanged, this, [this](const engine::EngineStatus& status) {
        const bool unlocked = status.state == engine::SessionState::Unlocked;
        const bool left = m_wasUnlocked && !unlocked;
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

QCoro::Task<QJsonObject> EnginePort::autofillMatches(QString pageUrl)
{
    return m_engine.autofillMatches(std::move(pageUrl));
}

QCoro::Task<QJsonObject> EnginePort::autofillFill(QString pageUrl, QString id)
{
    return m_engine.autofillFill(std::move(pageUrl), std::move(id));
}

QCoro::Task<QJsonObject> EnginePort::list(std::optional<QString> pageUrl)
{
    return m_engine.list(std::move(pageUrl));
}

QCoro::Task<std::optional<QJsonValue>> EnginePort::secret(QString id, QString field)
{
    return m_engine.secret(std::move(id), std::move(field));
}

QCoro::Task<QJsonObject> EnginePort::offerSave(QString pageUrl, QString slot, QString username, QString password)
{
    return m_engine.offerSave(std::move(pageUrl), std::move(slot), std::move(username), std::move(password));
}

QCoro::Task<QJsonObject> EnginePort::offerCard(QString pageUrl, QString slot, QJsonObject card)
{
    engine::CardFields fields{
        card.value(QStringLiteral("number")).toString(), card.value(QStringLiteral("holder")).toString(),
        card.value(QStringLiteral("expiry")).toString(), card.value(QStringLiteral("cvv")).toString()};
    return m_engine.offerCard(std::move(pageUrl), std::move(slot), std::move(fields));
}

QJsonObject EnginePort::pendingOffer(const QString& pageUrl, const QString& slot)
{
    return m_engine.pendingOffer(pageUrl, slot);
}

QCoro::Task<QJsonObject> EnginePort::answerOffer(QString pageUrl, QString slot, QString offerId, QString answer)
{
    return m_engine.answerOffer(std::move(pageUrl), std::move(slot), std::move(offerId), std::move(answer));
}

} // namespace tamrel::browserlink
