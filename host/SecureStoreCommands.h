#pragma once

#include "host/AppConfig.h"
#include "host/HostCommands.h"

#include <QObject>
#include <QString>

namespace tamrel::host {

// "store_get", "store_set" and "store_delete": four fixed entries ("session", "pin", "hello", "browsers") of at most
// 2000 UTF-8 bytes each, kept by the Secret Service under one service name. The credential store answers
// asynchronously; each command replies on the main thread when its job has finished, and jobs run in the
// order they were issued. A command still running when this object is destroyed never replies; its job
// outlives it and deletes itself once the store has answered. Use from the main thread.
class SecureStoreCommands : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype maxValueBytes = 2000;

    // `service`: the credential-store service; tests pass their own so they never meet the real entries.
    explicit SecureStoreCommands(QString service = AppConfig::identifier(), QObject* parent = nullptr);

    // Adds the three commands. `this` must outlive `commands`' use of them.
    void registerCommands(HostCommands& commands);

    const QString& service() const { return m_service; }

private:
    void get(const QString& key, HostCommands::Reply reply);
    void set(const QString& key, const QString& value, HostCommands::Reply reply);
    void remove(const QString& key, HostCommands::Reply reply);

    QString m_service;
};

} // namespace tamrel::host
