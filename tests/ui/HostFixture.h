#pragma once

#include "host/CacheFile.h"
#include "host/HelloCommands.h"
#include "host/HostCommands.h"
#include "host/HostEvents.h"
#include "host/HttpBridge.h"
#include "host/SecureStoreCommands.h"
#include "ui/bridge/HostBridge.h"

#include <QCoreApplication>
#include <QString>

namespace tamrel::test {

// The real host services behind a HostBridge, as the page meets them: the credential store under a service
// of this test process (so tests never share entries), the cache file in $XDG_DATA_HOME, the hello commands.
struct HostFixture
{
    explicit HostFixture(const QString& tag)
        : store(QStringLiteral("com.tamrel.desktop.test-%1-%2").arg(tag).arg(QCoreApplication::applicationPid()))
    {
        registerAll();
    }

    // The HTTP bridge reaches `origin` only, trusting `caPem` besides the system roots: a whole root over a
    // development server.
    HostFixture(const QString& tag, const QString& origin, const QByteArray& caPem)
        : http(origin, caPem),
          store(QStringLiteral("com.tamrel.desktop.test-%1-%2").arg(tag).arg(QCoreApplication::applicationPid()))
    {
        registerAll();
    }

    void registerAll()
    {
        store.registerCommands(commands);
        cache.registerCommands(commands);
        host::HelloCommands::registerCommands(commands);
    }

    host::HostCommands commands;
    host::HostEvents events;
    host::HttpBridge http;
    host::SecureStoreCommands store;
    host::CacheFile cache;
    ui::HostBridge bridge{commands, events, http};
};

} // namespace tamrel::test
