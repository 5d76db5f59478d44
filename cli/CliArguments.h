#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tamrel::cli {

// A command line split into positional words, options with a value (`--name VALUE` or `--name=VALUE`) and
// flags. Which option takes a value is declared up front; an undeclared option is an error, so a typo never
// silently changes what a command does.
class CliArguments
{
public:
    // `valued`: options that take a value; `flags`: options that do not. Names without the dashes.
    static std::optional<CliArguments> parse(const QStringList& words, const QSet<QString>& valued,
                                             const QSet<QString>& flags, QString* error);

    const QStringList& positionals() const { return m_positionals; }
    QString positional(qsizetype index) const { return m_positionals.value(index); }
    bool has(const QString& name) const { return m_flags.contains(name) || m_values.contains(name); }
    std::optional<QString> value(const QString& name) const;
    // Every value given for a repeatable option, in the order the user gave them.
    QStringList values(const QString& name) const { return m_values.value(name); }

private:
    QStringList m_positionals;
    QSet<QString> m_flags;
    // A list per option, not a multi-hash: a multi-hash hands repeated values back newest first.
    QHash<QString, QStringList> m_values;
};

} // namespace tamrel::cli
