#include "cli/CommandLineDocs.h"

namespace tamrel::cli {
namespace {

// Text as roff reads it literally: backslashes escaped, hyphens as minus signs (so that options can be
// searched for and copied), and no line that starts with a control character.
QString roff(const QString& text)
{
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\e"));
    escaped.replace(u'-', QStringLiteral("\\-"));
    escaped.replace(u'\n', QStringLiteral("\n\\&"));
    return QStringLiteral("\\&") + escaped;
}

QString optionSynopsis(const OptionSpec& option)
{
    QString text = QStringLiteral("\\fB\\-\\-%1\\fR").arg(QString(option.name).replace(u'-', QStringLiteral("\\-")));
    if (!option.value.isEmpty())
        text += QStringLiteral(" \\fI%1\\fR").arg(roff(option.value));
    return text;
}

void appendOptions(QString& page, const QList<OptionSpec>& options)
{
    for (const OptionSpec& option : options) {
        QString help = option.help;
        if (!option.choices.isEmpty() && !option.value.contains(u'|'))
            help += QStringLiteral(": %1").arg(option.choices.join(QStringLiteral(", ")));
        if (option.repeatable)
            help += QStringLiteral(" (repeatable)");
        page += QStringLiteral(".TP\n%1\n%2\n").arg(optionSynopsis(option), roff(help));
    }
}

// Shell words joined by spaces; the tables hold no quotes or spaces in names and choices.
QString joined(const QStringList& words)
{
    return words.join(u' ');
}

QStringList optionWords(const QList<OptionSpec>& options)
{
    QStringList words;
    for (const OptionSpec& option : options)
        words.append(QStringLiteral("--") + option.name);
    return words;
}

QString functionName(const ProgramDocs& program)
{
    return QStringLiteral("_") + QString(program.name).replace(u'-', u'_');
}

QString globalValuedPattern(const ProgramDocs& program)
{
    QStringList words;
    for (const OptionSpec& option : program.options) {
        if (!option.value.isEmpty())
            words.append(QStringLiteral("--") + option.name);
    }
    return words.join(u'|');
}

// The case arms that complete the value after `prev`: choices, files, or nothing (a free value).
QString valueArms(const QList<OptionSpec>& options, const QString& indent, bool zsh)
{
    QString arms;
    for (const OptionSpec& option : options) {
        if (option.value.isEmpty())
            continue;
        QString action;
        if (!option.choices.isEmpty())
            action = zsh ? QStringLiteral("compadd -- %1").arg(joined(option.choices))
                         : QStringLiteral("COMPREPLY=($(compgen -W \"%1\" -- \"$cur\"))").arg(joined(option.choices));
        else if (option.path)
            action = zsh ? QStringLiteral("_files") : QStringLiteral("COMPREPLY=($(compgen -f -- \"$cur\"))");
        else
            action = QStringLiteral(":");
        arms += QStringLiteral("%1--%2) %3; return ;;\n").arg(indent, option.name, action);
    }
    return arms;
}

// The part of the bash and zsh scripts that finds the command word and completes for it.
QString commandCases(const ProgramDocs& program, bool zsh)
{
    const QString indent = QStringLiteral("            ");
    QString text = QStringLiteral("    case \"$cmd\" in\n");
    text += QStringLiteral("        \"\")\n            case \"$prev\" in\n") +
            valueArms(program.options, indent + QStringLiteral("    "), zsh) + QStringLiteral("            esac\n");
    QStringList commandNames;
    for (const CommandSpec& command : program.commands)
        commandNames.append(command.name);
    text += QStringLiteral("            opts=\"%1\"; args=\"%2\" ;;\n")
                .arg(joined(optionWords(program.options)), joined(commandNames));
    for (const CommandSpec& command : program.commands) {
        text += QStringLiteral("        %1)\n            case \"$prev\" in\n").arg(command.name);
        text += valueArms(program.options + command.options, indent + QStringLiteral("    "), zsh);
        text += QStringLiteral("            esac\n");
        text += QStringLiteral("            opts=\"%1\"; args=\"%2\" ;;\n")
                    .arg(joined(optionWords(program.options + command.options)), joined(command.words));
    }
    text += QStringLiteral("    esac\n");
    return text;
}

QString bashScript(const ProgramDocs& program)
{
    const QString valued = globalValuedPattern(program);
    QString text = QStringLiteral("# bash completion for %1, generated from its option tables.\n").arg(program.name);
    text += functionName(program) + QStringLiteral("()\n{\n");
    text += QStringLiteral("    local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
                           "    local cmd=\"\" opts=\"\" args=\"\" i\n"
                           "    COMPREPLY=()\n"
                           "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
                           "        case \"${COMP_WORDS[i]}\" in\n");
    if (!valued.isEmpty())
        text += QStringLiteral("            %1) ((i++)) ;;\n").arg(valued);
    text += QStringLiteral("            -*) ;;\n"
                           "            *) cmd=\"${COMP_WORDS[i]}\"; break ;;\n"
                           "        esac\n"
                           "    done\n");
    text += commandCases(program, false);
    text += QStringLiteral("    if [[ \"$cur\" == -* ]]; then\n"
                           "        COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\"))\n"
                           "    else\n"
                           "        COMPREPLY=($(compgen -W \"$args\" -- \"$cur\"))\n"
                           "    fi\n"
                           "}\n");
    text += QStringLiteral("complete -F %1 %2\n").arg(functionName(program), program.name);
    return text;
}

QString zshScript(const ProgramDocs& program)
{
    const QString valued = globalValuedPattern(program);
    QString text =
        QStringLiteral("#compdef %1\n# zsh completion for %1, generated from its option tables.\n").arg(program.name);
    text += functionName(program) + QStringLiteral("()\n{\n");
    text += QStringLiteral("    local cur=\"${words[CURRENT]}\" prev=\"${words[CURRENT-1]}\"\n"
                           "    local cmd=\"\" opts=\"\" args=\"\" i\n"
                           "    for ((i = 2; i < CURRENT; i++)); do\n"
                           "        case \"${words[i]}\" in\n");
    if (!valued.isEmpty())
        text += QStringLiteral("            %1) ((i++)) ;;\n").arg(valued);
    text += QStringLiteral("            -*) ;;\n"
                           "            *) cmd=\"${words[i]}\"; break ;;\n"
                           "        esac\n"
                           "    done\n");
    text += commandCases(program, true);
    text += QStringLiteral("    if [[ \"$cur\" == -* ]]; then\n"
                           "        compadd -- ${=opts}\n"
                           "    else\n"
                           "        compadd -- ${=args}\n"
                           "    fi\n"
                           "}\n");
    text += functionName(program) + QStringLiteral(" \"$@\"\n");
    return text;
}

QString fishQuoted(const QString& text)
{
    return u'\'' + QString(text).replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'")) + u'\'';
}

QString fishOption(const ProgramDocs& program, const OptionSpec& option, const QString& condition)
{
    QString line = QStringLiteral("complete -c %1").arg(program.name);
    if (!condition.isEmpty())
        line += QStringLiteral(" -n %1").arg(fishQuoted(condition));
    line += QStringLiteral(" -l %1").arg(option.name);
    if (!option.value.isEmpty())
        line += option.path ? QStringLiteral(" -r -F") : QStringLiteral(" -x");
    if (!option.choices.isEmpty())
        line += QStringLiteral(" -a %1").arg(fishQuoted(joined(option.choices)));
    return line + QStringLiteral(" -d %1\n").arg(fishQuoted(option.help));
}

QString fishScript(const ProgramDocs& program)
{
    // fish's own __fish_use_subcommand would take a global option's value for the command word.
    const QString finder =
        QStringLiteral("__") + QString(program.name).replace(u'-', u'_') + QStringLiteral("_command");
    QStringList valued;
    for (const OptionSpec& option : program.options) {
        if (!option.value.isEmpty())
            valued.append(QStringLiteral("--") + option.name);
    }
    QString text = QStringLiteral("# fish completion for %1, generated from its option tables.\n").arg(program.name);
    text += QStringLiteral("function %1\n"
                           "    set -l words (commandline -opc)\n"
                           "    set -e words[1]\n"
                           "    while set -q words[1]\n"
                           "        switch $words[1]\n")
                .arg(finder);
    if (!valued.isEmpty())
        text += QStringLiteral("            case %1\n                set -e words[1]\n").arg(joined(valued));
    text += QStringLiteral("            case '-*'\n"
                           "            case '*'\n"
                           "                echo $words[1]\n"
                           "                return 0\n"
                           "        end\n"
                           "        set -e words[1]\n"
                           "    end\n"
                           "    return 1\n"
                           "end\n");
    text += QStringLiteral("complete -c %1 -f\n").arg(program.name);
    for (const OptionSpec& option : program.options)
        text += fishOption(program, option, {});
    for (const CommandSpec& command : program.commands) {
        text += QStringLiteral("complete -c %1 -n %2 -a %3 -d %4\n")
                    .arg(program.name, fishQuoted(QStringLiteral("not %1").arg(finder)), command.name,
                         fishQuoted(command.summary));
        const QString seen = QStringLiteral("string match -q -- %1 (%2)").arg(command.name, finder);
        for (const OptionSpec& option : command.options)
            text += fishOption(program, option, seen);
        if (!command.words.isEmpty())
            text += QStringLiteral("complete -c %1 -n %2 -a %3\n")
                        .arg(program.name, fishQuoted(seen), fishQuoted(joined(command.words)));
    }
    return text;
}

} // namespace

QString manualPage(const ProgramDocs& program)
{
    QString page = QStringLiteral(".\\\" Generated from the option tables of %1; do not edit.\n").arg(program.name);
    page += QStringLiteral(".TH %1 1 \"\" \"%1 %2\" \"User Commands\"\n")
                .arg(QString(program.name).toUpper().replace(u'-', QStringLiteral("\\-")), program.version);
    page += QStringLiteral(".SH NAME\n%1 \\- %2\n").arg(roff(program.name), roff(program.summary));
    page += QStringLiteral(".SH SYNOPSIS\n.B %1\n%2\n").arg(roff(program.name), roff(program.synopsis));
    if (!program.description.isEmpty()) {
        page += QStringLiteral(".SH DESCRIPTION\n");
        const QStringList paragraphs = program.description.split(QStringLiteral("\n\n"));
        for (qsizetype i = 0; i < paragraphs.size(); ++i)
            page += (i ? QStringLiteral(".PP\n") : QString()) + roff(paragraphs[i]) + u'\n';
    }
    if (!program.commands.isEmpty()) {
        page += QStringLiteral(".SH COMMANDS\n");
        for (const CommandSpec& command : program.commands) {
            page += QStringLiteral(".TP\n\\fB%1\\fR %2\n%3\n")
                        .arg(roff(command.name), roff(command.synopsis), roff(command.summary));
            if (!command.options.isEmpty()) {
                page += QStringLiteral(".RS\n");
                appendOptions(page, command.options);
                page += QStringLiteral(".RE\n");
            }
        }
    }
    if (!program.options.isEmpty()) {
        page += QStringLiteral(".SH OPTIONS\n");
        appendOptions(page, program.options);
    }
    if (!program.environment.isEmpty()) {
        page += QStringLiteral(".SH ENVIRONMENT\n");
        for (const auto& [variable, meaning] : program.environment)
            page += QStringLiteral(".TP\n.B %1\n%2\n").arg(roff(variable), roff(meaning));
    }
    if (!program.exitStatuses.isEmpty()) {
        page += QStringLiteral(".SH EXIT STATUS\n");
        for (const auto& [status, meaning] : program.exitStatuses)
            page += QStringLiteral(".TP\n.B %1\n%2\n").arg(roff(status), roff(meaning));
    }
    return page;
}

std::optional<QString> completionScript(const ProgramDocs& program, const QString& shell)
{
    if (shell == QStringLiteral("bash"))
        return bashScript(program);
    if (shell == QStringLiteral("zsh"))
        return zshScript(program);
    if (shell == QStringLiteral("fish"))
        return fishScript(program);
    return std::nullopt;
}

std::optional<QString> documentationRequest(const ProgramDocs& program, const QStringList& arguments, bool* ok)
{
    *ok = true;
    if (arguments.contains(QStringLiteral("--print-man")))
        return manualPage(program);
    const qsizetype at = arguments.indexOf(QStringLiteral("--print-completion"));
    if (at < 0)
        return std::nullopt;
    const QString shell = arguments.value(at + 1);
    if (std::optional<QString> script = completionScript(program, shell))
        return script;
    *ok = false;
    return QStringLiteral("--print-completion takes bash, zsh or fish");
}

} // namespace tamrel::cli
