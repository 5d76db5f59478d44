#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace tamrel::engine {
class VaultEngine;
}

namespace tamrel::browserlink {

// The engine operations the browser reaches, and nothing else of the engine: every use of the engine by the
// browser link goes through this one class. Results are the engine's own JSON records. Main thread only;
// the engine must outlive it.
class EnginePort : public QObject
{
    Q_OBJECT

public:
    explicit EnginePort(engine::VaultEngine& engine, QObject* parent = nullptr);

    // "signed-out", "two-factor", "locked" or "unlocked".
    QString stateWord() const;
    bool isUnlocked() const;

    QCoro::Task<QJsonObject> autofillMatches(QString pageUrl);
    QCoro::Task<QJsonObject> autofillFill(QString pageUrl, QString id);
    QCoro::Task<QJsonObject> list(std::optional<QString> pageUrl);
    QCoro::Task<std::optional<QJsonValue>> secret(QString id, QString field);
    QCoro::Task<QJsonObject> offerSave(QString pageUrl, QString slot, QString username, QString password);
    // `card` {holder, number, expiry, cvv}; fields that are not texts count as empty.
    QCoro::Task<QJsonObject> offerCard(QString pageUrl, QString slot, QJsonObject card);
    QJsonObject pendingOffer(const QString& pageUrl, const QString& slot);
    QCoro::Task<QJsonObject> answerOffer(QString pageUrl, QString slot, QString offerId, QString answer);

Q_SIGNALS:
    // The engine's state is now another than "unlocked".
    void leftUnlocked();

private:
    engine::VaultEngine& m_engine;
    bool m_wasUnlocked = false;
};

} // namespace tamrel::browserlink
