#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace tamrel::cli {

// One option of a command line: `--name VALUE` when `value` names a value, a flag otherwise.
struct OptionSpec
{
    QString name;        // without the dashes
    QString value;       // the placeholder of its value ("N", "URL"); empty for a flag
    QString help;        // one line
    QStringList choices; // the values it takes, when there is a fixed set
    bool repeatable = false;
    bool path = false; // its value is a file or folder, for the shells to complete
};

// One command of a program: what follows the program's options.
struct CommandSpec
{
    QString name;
    QString synopsis; // what follows the command word
    QString summary;  // one line
    QList<OptionSpec> options;
    QStringList words; // the words its arguments take ("setup", "disable"), when there is a fixed set
};

// Everything a program's manual page and shell completions are made from: the programs fill it from the
// same tables their parsers read, so the documentation cannot drift from what they accept.
struct ProgramDocs
{
    QString name;
    QString version;
    QString summary;     // the NAME line
    QString synopsis;    // what follows the program's name
    QString description; // paragraphs separated by blank lines
    QList<OptionSpec> options;
    QList<CommandSpec> commands;
    QList<std::pair<QString, QString>> environment;  // variable, meaning
    QList<std::pair<QString, QString>> exitStatuses; // status, meaning
};

// The manual page, in man(7) roff for section 1. Pure.
QString manualPage(const ProgramDocs& program);
// The completion script for `shell` ("bash", "zsh" or "fish"); nothing for another shell. Pure.
std::optional<QString> completionScript(const ProgramDocs& program, const QString& shell);
// The answer to a hidden --print-man or --print-completion SHELL among `arguments` (the program name
// excluded): the text to print, or an error text for an unknown shell (`ok` false); nothing when neither was asked.
std::optional<QString> documentationRequest(const ProgramDocs& program, const QStringList& arguments, bool* ok);

} // namespace tamrel::cli
