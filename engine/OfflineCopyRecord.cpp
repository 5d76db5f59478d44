#include "engine/OfflineCopyRecord.h"

#include "engine/ApiShapes.h"
#include "engine/OrderedJsonObject.h"
#include "engine/Shape.h"

#include <QJsonDocument>

namespace tamrel::engine {
namespace {

const Shape& offlineCopyShape()
{
    static const Shape shape = Shape::record(
        {required(QStringLiteral("format"), Shape::literal(1)), required(QStringLiteral("deviceId"), Shape::uuid()),
         required(QStringLiteral("email"), Shape::string(0, 254)),
         required(QStringLiteral("revision"),
                  Shape::integer().where([](const QJsonValue& value) { return value.toDouble() >= 0; })),
         required(QStringLiteral("vaultKey"), vaultKeyRecordShape()),
         required(QStringLiteral("items"), Shape::listOf(serverItemRecordShape())),
         optional(QStringLiteral("folders"), Shape::nullOr(folderRecordShape()))},
        true);
    return shape;
}

} // namespace

std::optional<OfflineCopy> parseOfflineCopy(const QByteArray& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isObject())
        return std::nullopt;
    const ShapeResult result = offlineCopyShape().check(document.object());
    if (!result.ok)
        return std::nullopt;
    const QJsonObject record = result.value.toObject();
    OfflineCopy copy;
    copy.deviceId = record.value(QStringLiteral("deviceId")).toString();
    copy.email = record.value(QStringLiteral("email")).toString();
    copy.revision = record.value(QStringLiteral("revision")).toInteger();
    copy.vaultKey = record.value(QStringLiteral("vaultKey")).toObject();
    copy.items = record.value(QStringLiteral("items")).toArray();
    copy.folders = record.contains(QStringLiteral("folders")) ? record.value(QStringLiteral("folders"))
                                                              : QJsonValue(QJsonValue::Null);
    return copy;
}

QByteArray offlineCopyJson(const OfflineCopy& copy)
{
    return OrderedJsonObject()
        .add(QStringLiteral("format"), 1)
        .add(QStringLiteral("deviceId"), copy.deviceId)
        .add(QStringLiteral("email"), copy.email)
        .add(QStringLiteral("revision"), copy.revision)
        .add(QStringLiteral("vaultKey"), copy.vaultKey)
        .add(QStringLiteral("items"), copy.items)
        .add(QStringLiteral("folders"), copy.folders)
        .toJson();
}

} // namespace tamrel::engine
