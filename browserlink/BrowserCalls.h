#pragma once

#include "browserlink/BrowserFrames.h"

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <variant>

namespace tamrel::browserlink {

class BrowserLinkUi;
class EnginePort;
class PairingStore;

// A call's result, or its error key.
using CallAnswer = std::variant<QJsonObject, QString>;

// The calls a browser may make, each mapped to one engine operation or window action. Every call but
// "status", "pair" and "show" needs a valid pairing ("unpaired") and an unlocked engine (else the state's
// word). Main thread only; what it is given must outlive it.
class BrowserCalls
{
public:
    BrowserCalls(EnginePort& engine, PairingStore& pairings, BrowserLinkUi& ui, std::function<qint64()> now = {});

    // Whether `call` answers only the engine's state while the vault is not unlocked.
    static bool needsUnlocked(const QString& call);

    QCoro::Task<CallAnswer> answer(MessageHead message);

private:
    QCoro::Task<CallAnswer> pair(QJsonObject args);
    QCoro::Task<CallAnswer> unlockedCall(QString call, QJsonObject args);

    EnginePort& m_engine;
    PairingStore& m_pairings;
    BrowserLinkUi& m_ui;
    std::function<qint64()> m_now;
    bool m_pairingOpen = false;
};

} // namespace tamrel::browserlink
