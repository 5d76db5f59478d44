/*
 * Turns permissions into words and back and tells which ones allow editing; parsing compares
 * against toWord, so the spellings stand in one switch.
 */
#include "engine/Permission.h"

namespace tamrel::engine {

QString toWord(Permission permission)
{
    switch (permission) {
    case Permission::Read:
        return QStringLiteral("READ");
    case Permission::Edit:
        return QStringLiteral("EDIT");
    case Permission::Manage:
        return QStringLiteral("MANAGE");
    }
    return {};
}

std::optional<Permission> parsePermission(const QString& word)
{
    // The match is exact and case-sensitive: "EDIT" gives Edit, while "edit" or an empty word
    // gives nothing.
    for (const Permission permission : kPermissions)
        if (toWord(permission) == word)
            return permission;
    return std::nullopt;
}

bool allowsEditing(Permission permission)
{
    switch (permission) {
    case Permission::Read:
        return false;
    case Permission::Edit:
    case Permission::Manage:
        return true;
    }
    return false;
}

} // namespace tamrel::engine
