#pragma once

#include "server/ApiRequest.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace tamrel::server {

class Accounts;
class Clock;
class FaultInjector;
class ItemService;

// The endpoints under /__test/ that tests use to reach what a client cannot: arming faults, moving the
// server's clock forward, and changing an item as another device would. Registered only with --test-hooks,
// which the server accepts only on a loopback address.
//
//   POST   /__test/faults   {path, method?, count?, kind, status?, code?, delayMs?}  arm one fault
//   DELETE /__test/faults                                                    disarm all
//   POST   /__test/clock    {advanceMs}                                      move the clock forward
//   POST   /__test/items/touch {email, id}                                  bump an item's version
class TestHooks
{
public:
    struct Hook
    {
        QString method;
        QString pattern;
        std::function<QJsonValue(const ApiRequest&, const QStringList&)> handler;
    };

    TestHooks(Clock& clock, FaultInjector& faults, ItemService& items, Accounts& accounts);

    QList<Hook> hooks();

private:
    Clock& m_clock;
    FaultInjector& m_faults;
    ItemService& m_items;
    Accounts& m_accounts;
};

} // namespace tamrel::server
