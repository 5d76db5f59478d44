#pragma once

#include <QString>

#include <optional>

namespace tamrel::engine {

// What the account may do in a shared collection. The server sends it as a word; a collection without one
// is read-only.
enum class Permission { Read, Edit, Manage };
inline constexpr Permission kPermissions[] = {Permission::Read, Permission::Edit, Permission::Manage};

// "READ", "EDIT" or "MANAGE".
QString toWord(Permission permission);
// The permission a word names, or nothing for a word this client does not know.
std::optional<Permission> parsePermission(const QString& word);
bool allowsEditing(Permission permission);

} // namespace tamrel::engine
