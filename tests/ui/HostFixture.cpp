#include "tests/ui/HostFixture.h"

#include <QCoreApplication>

namespace tamrel::test {

namespace {

// A credential-store service of this test process alone, so tests never share entries.
QString storeService(const QString& tag)
{
    return QStringLiteral("com.tamrel.desktop.test-%1-%2").arg(tag).arg(QCoreApplication::applicationPid());
}

} // namespace

HostFixture::HostFixture(const QString& tag) : store(storeService(tag))
{
    registerAll();
}

HostFixture::HostFixture(const QString& tag, const QString& origin, const QByteArray& caPem)
    : http(origin, caPem), store(storeService(tag))
{
    registerAll();
}

HostFixture::~HostFixture() = default;

void HostFixture::registerAll()
{
    store.registerCommands(commands);
    cache.registerCommands(commands);
    host::HelloCommands::registerCommands(commands);
}

} // namespace tamrel::test
