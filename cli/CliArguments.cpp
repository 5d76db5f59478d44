/*
 * Walks the words once from left to right and sorts each into positionals, option values or flags;
 * the first option it cannot accept ends the walk with an error text and no result.
 */
#include "cli/CliArguments.h"

namespace tamrel::cli {

std::optional<CliArguments> CliArguments::parse(const QStringList& words, const QSet<QString>& valued,
                                                const QSet<QString>& flags, QString* error)
{
    CliArguments arguments;
    bool onlyPositionals = false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words[i];
        if (onlyPositionals || !word.startsWith(QStringLiteral("--"))) {
            arguments.m_positionals.append(word);
            continue;
        }
        if (word == QStringLiteral("--")) {
            onlyPositionals = true;
            continue;
        }
        QString name = word.mid(2);
        std::optional<QString> inlineValue;
        // Only the first '=' splits, so --url=a=b gives url the value a=b, and --name= gives an
        // empty value, which still counts as given.
        if (const qsizetype equals = name.indexOf(u'='); equals >= 0) {
            inlineValue = name.mid(equals + 1);
            name.truncate(equals);
        }
        if (valued.contains(name)) {
            if (!inlineValue) {
                if (i + 1 >= words.size()) {
                    *error = QStringLiteral("--%1 needs a value").arg(name);
                    return std::nullopt;
                }
                // The next word is the value whatever it looks like: --name --json sets name to
                // --json. Moving i past it keeps it from being parsed again.
                inlineValue = words[++i];
            }
            arguments.m_values[name].append(*inlineValue);
        } else if (flags.contains(name) && !inlineValue) {
            arguments.m_flags.insert(name);
        } else {
            *error = QStringLiteral("unknown option --%1").arg(name);
            return std::nullopt;
        }
    }
    return arguments;
}

std::optional<QString> CliArguments::value(const QString& name) const
{
    const QStringList all = m_values.value(name);
    if (all.isEmpty())
        return std::nullopt;
    return all.last(); // the last one given wins, as with most command-line tools
}

} // namespace tamrel::cli
