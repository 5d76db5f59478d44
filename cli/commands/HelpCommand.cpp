/*
 * Builds and prints the help text, either for the whole program or for one named command.
 * Commands, options, environment variables and exit statuses are read from tables, so an entry
 * added to a table shows up here without a change to this code. The small helpers format one
 * option or one command each, and the full and single-command forms share them.
 */
#include "cli/CliCommandTable.h"
#include "cli/commands/Verbs.h"

namespace tamrel::cli {
namespace {

// `text` broken into lines of at most `width` characters at spaces; blank lines kept.
QString wrapped(const QString& text, qsizetype width)
{
    QStringList lines;
    for (const QString& paragraph : text.split(u'\n')) {
        QString line;
        // Runs of spaces collapse to one. A blank paragraph yields no words, so its empty line is
        // appended below and survives.
        for (const QString& word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
            // The 1 is the space before the next word. At width 10, "one two three" breaks after
            // "one two": 7 + 1 + 5 is 13. The test for an empty line lets a word longer than the
            // width stand uncut on a line of its own.
            if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
                lines.append(line);
                line.clear();
            }
            line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
        }
        lines.append(line);
    }
    return lines.join(u'\n');
}

// An option without value text is a plain switch: `--yes` against `--output FILE`.
QString optionWord(const OptionSpec& option)
{
    return option.value.isEmpty() ? QStringLiteral("--%1").arg(option.name)
                                  : QStringLiteral("--%1 %2").arg(option.name, option.value);
}

QString optionHelp(const OptionSpec& option)
{
    QString help = option.help;
    // The choices are listed only when the value text does not show them already: a value such as
    // "aes|chacha20" contains the bar and needs no repeat.
    if (!option.choices.isEmpty() && !option.value.contains(u'|'))
        help += QStringLiteral(": %1").arg(option.choices.join(QStringLiteral(", ")));
    if (option.repeatable)
        help += QStringLiteral(" (repeatable)");
    return help;
}

QString commandHelp(const CommandSpec& command)
{
    // trimmed() drops the space left behind when a command has no synopsis.
    QString text = QStringLiteral("  ") + (command.name + u' ' + command.synopsis).trimmed() + u'\n';
    text += QStringLiteral("      %1\n").arg(command.summary);
    // Padding to 22 lines up the help column. A longer option word is not cut; it only pushes its
    // own help text to the right.
    for (const OptionSpec& option : command.options)
        text += QStringLiteral("        %1  %2\n").arg(optionWord(option).leftJustified(22), optionHelp(option));
    return text;
}

QString globalOptionsHelp()
{
    QString text = QStringLiteral("\nOptions of every command:\n");
    for (const OptionSpec& option : globalOptions()) {
        text += QStringLiteral("  %1  %2\n").arg(optionWord(option).leftJustified(22), optionHelp(option));
    }
    return text;
}

} // namespace

QString HelpCommand::fullText()
{
    QString text = QStringLiteral("Usage: tamrel-cli [OPTIONS] COMMAND [ARGS]\n\nCommands:\n");
    for (const CommandSpec& command : commandTable())
        text += commandHelp(command);
    text += globalOptionsHelp();
    text += u'\n' + wrapped(cliDescription(), 100) + QStringLiteral("\n\nEnvironment:\n");
    for (const auto& [variable, meaning] : environmentTable())
        text += QStringLiteral("  %1  %2\n").arg(variable.leftJustified(15), meaning);
    text += QStringLiteral("\nExit status:\n");
    // Right-aligned to two characters, so 3 and 10 line up on their last digit.
    for (const auto& [status, meaning] : exitStatusTable())
        text += QStringLiteral("  %1 %2\n").arg(status.rightJustified(2), meaning);
    return text;
}

QCoro::Task<int> HelpCommand::execute()
{
    co_return print();
}

// Returns the exit status: the full text for no name, one command's help for one name, a usage
// error otherwise.
int HelpCommand::print()
{
    if (m_named.isEmpty()) {
        out() << fullText();
        out().flush();
        return ExitOk;
    }
    // A null pointer stands for two cases, an unknown name and more than one name; the size tells
    // them apart when the message is chosen.
    const CommandSpec* command = m_named.size() == 1 ? findCommand(m_named.first()) : nullptr;
    if (!command)
        return output().usage(m_named.size() == 1 ? QStringLiteral("unknown command %1").arg(m_named.first())
                                                  : QStringLiteral("help takes one command"));
    out() << QStringLiteral("Usage: tamrel-cli [OPTIONS] %1\n\n")
                 .arg((command->name + u' ' + command->synopsis).trimmed())
          << commandHelp(*command) << globalOptionsHelp();
    out().flush();
    return ExitOk;
}

} // namespace tamrel::cli
