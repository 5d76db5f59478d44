/*
 * Builds an ApiError from a status, a code and optional extra members; of the ready-made refusals
 * only badRequest fills the extras, with its message.
 */
#include "server/ApiError.h"

#include <utility>

namespace tamrel::server {

ApiError::ApiError(int status, QString code, QJsonObject extra)
    : m_status(status), m_code(std::move(code)), m_extra(std::move(extra))
{}

ApiError ApiError::badRequest(const QString& message)
{
    return {400, QStringLiteral("bad_request"), {{QStringLiteral("message"), message}}};
}

ApiError ApiError::unauthorized()
{
    return {401, QStringLiteral("unauthorized")};
}

ApiError ApiError::notFound()
{
    return {404, QStringLiteral("not_found")};
}

} // namespace tamrel::server
