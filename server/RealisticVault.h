#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace tamrel::server {

class Database;
struct NewAccount;

// Item records shaped like a lived-in vault, for benchmarks: mostly logins, some cards and bank accounts,
// names in Arabic and English, notes that bring a body to about 600 bytes of JSON, about half of the items in
// one of `sectionIds`. The same `seed` gives the same items. Plain data; any thread.
QList<QJsonObject> realisticItems(int count, quint32 seed, const QStringList& sectionIds);

// Creates the account (as add-account does) and fills it with `count` realistic items and six sections,
// each sealed under its vault key as a client seals them, in one transaction. Returns the lines to show.
// Throws what provisioning throws; nothing is kept when it fails.
QStringList provisionRealisticVault(Database& database, const NewAccount& account, int count, quint32 seed);

} // namespace tamrel::server
