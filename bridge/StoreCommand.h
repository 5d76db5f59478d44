#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <qcoro/qcorotask.h>

namespace tamrel::bridge {

class HostBridge;

// A host command behind one of the engine's store ports: its answer, or engine::StoreError with the
// command's name and the host's error text, so that the engine can tell a store that failed from a fault.
QCoro::Task<QJsonValue> storeCommand(HostBridge& bridge, QString name, QJsonObject arguments = {});

} // namespace tamrel::bridge
