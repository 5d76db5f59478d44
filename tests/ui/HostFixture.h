#pragma once

#include "bridge/HostBridge.h"
#include "host/CacheFile.h"
#include "host/HelloCommands.h"
#include "host/HostCommands.h"
#include "host/HostEvents.h"
#include "host/HttpBridge.h"
#include "host/SecureStoreCommands.h"

#include <QString>

namespace tamrel::test {

// The real host services behind a HostBridge, as the page meets them: the credential store under a service
// of this test process (so tests never share entries), the cache file in $XDG_DATA_HOME, the hello commands.
struct HostFixture
{
    explicit HostFixture(const QString& tag);
    // The HTTP bridge reaches `origin` only, trusting `caPem` besides the system roots: a whole root over a
    // development server.
    HostFixture(const QString& tag, const QString& origin, const QByteArray& caPem);
    ~HostFixture();

    void registerAll();

    host::HostCommands commands;
    host::HostEvents events;
    host::HttpBridge http;
    host::SecureStoreCommands store;
    host::CacheFile cache;
    bridge::HostBridge bridge{commands, events, http};
};

} // namespace tamrel::test
