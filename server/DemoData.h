#pragma once

#include <QString>
#include <QStringList>

namespace tamrel::server {

class Database;

// The demo data set that the README's run command signs in to: demo@tamrel.example (no second factor;
// logins, cards and a bank account in Arabic and English, two sections, the shared "Family" collection with
// EDIT permission), team@tamrel.example (who manages that collection) and demo-2fa@tamrel.example (TOTP and
// backup codes). All three use kDemoPassword.
inline const QString kDemoPassword = QStringLiteral("tamrel-demo-2026");
inline const QString kDemoEmail = QStringLiteral("demo@tamrel.example");
inline const QString kDemoTeamEmail = QStringLiteral("team@tamrel.example");
inline const QString kDemoTotpEmail = QStringLiteral("demo-2fa@tamrel.example");

// Provisions the set once; a second run changes nothing. Returns the lines to show the user (addresses,
// password, TOTP secret, and the backup codes when they were just made). Throws what provisioning throws.
QStringList provisionDemo(Database& database);

} // namespace tamrel::server
