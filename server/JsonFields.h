#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrlQuery>

#include <optional>
#include <utility>

namespace tamrel::server {

// Typed reads of a request's JSON body. Every read that finds a missing or ill-formed member throws
// ApiError::badRequest naming it, so handlers state what they need and nothing more.
class JsonFields
{
public:
    // The body must be a JSON object; an empty body counts as {}.
    static JsonFields parse(const QByteArray& body);
    explicit JsonFields(QJsonObject object) : m_object(std::move(object)) {}

    bool has(const QString& name) const { return m_object.contains(name); }
    QString text(const QString& name, qsizetype maxLength = 1024) const;
    std::optional<QString> optionalText(const QString& name, qsizetype maxLength = 1024) const;
    // Strict standard Base64 of at most 1000000 characters (what the client accepts back); with
    // `exactBytes`, the decoded value must have that length.
    QByteArray base64(const QString& name, qsizetype exactBytes = -1) const;
    // A whole number within ±(2^53 − 1).
    qint64 integer(const QString& name) const;
    std::optional<bool> optionalBoolean(const QString& name) const;

private:
    QJsonObject m_object;
};

// A decimal integer query parameter; missing or malformed is a bad request.
qint64 queryInteger(const QUrlQuery& query, const QString& name);
// The lower-case form of a UUID (8-4-4-4-12 hex, version 1–8, variant 8–b), or nullopt.
std::optional<QString> canonicalUuid(const QString& text);

} // namespace tamrel::server
