#pragma once

// The verbs of the command line, one class each; commandFor (CommandFactory.h) picks one by its word.

#include "cli/commands/CliCommand.h"

#include "exchange/ImportError.h"
#include "exchange/ImportFormat.h"
#include "exchange/ImportPlan.h"
#include "exchange/ImportSource.h"
#include "exchange/kdbx/KdbxReadReport.h"

#include <QJsonObject>

namespace tamrel::cli {

// `login EMAIL`, with the second step the server asks for.
class LoginCommand final : public CliCommand
{
public:
    using CliCommand::CliCommand;
    QCoro::Task<int> execute() override;
    bool changesSession() const override { return true; }

private:
    QCoro::Task<int> secondStep(engine::VaultEngine& vault);
};

class LogoutCommand final : public CliCommand
{
public:
    using CliCommand::CliCommand;
    QCoro::Task<int> execute() override;
    bool changesSession() const override { return true; }
};

class StatusCommand final : public CliCommand
{
public:
    using CliCommand::CliCommand;
    QCoro::Task<int> execute() override;
};

// `pin setup` and `pin disable`.
class PinCommand final : public CliCommand
{
public:
    using CliCommand::CliCommand;
    QCoro::Task<int> execute() override;

private:
    QCoro::Task<int> disable();
    QCoro::Task<int> setup();
};

class AutoSaveCommand final : public CliCommand
{
public:
    using CliCommand::CliCommand;
    QCoro::Task<int> execute() override;
};

class ListCommand final : public CliCommand
{
public:
    using CliCommand::CliCommand;
    QCoro::Task<int> execute() override;
};

class ShowCommand final : public CliCommand
{
public:
    using CliCommand::CliCommand;
    QCoro::Task<int> execute() override;
};

class CopyCommand final : public CliCommand
{
public:
    using CliCommand::CliCommand;
    QCoro::Task<int> execute() override;
};

class TotpCommand final : public CliCommand
{
public:
    using CliCommand::CliCommand;
    QCoro::Task<int> execute() override;
};

// What `add` and `edit` share: reading the secrets, filling the item from the options and saving it.
class ItemWriteCommand : public CliCommand
{
public:
    using CliCommand::CliCommand;

protected:
    // `id`: the item `edit` names; nothing for a new item.
    QCoro::Task<int> writeItem(std::optional<QString> id);
};

class AddCommand final : public ItemWriteCommand
{
public:
    using ItemWriteCommand::ItemWriteCommand;
    QCoro::Task<int> execute() override;
};

class EditCommand final : public ItemWriteCommand
{
public:
    using ItemWriteCommand::ItemWriteCommand;
    QCoro::Task<int> execute() override;
};

class RemoveCommand final : public CliCommand
{
public:
    using CliCommand::CliCommand;
    QCoro::Task<int> execute() override;
};

// `sections`, `sections add NAME`, `sections rename SECTION NAME` and `sections rm SECTION`.
class SectionsCommand final : public CliCommand
{
public:
    using CliCommand::CliCommand;
    QCoro::Task<int> execute() override;
};

// `import FILE`: reads the file, shows what it would add, then writes it item by item.
class ImportCommand final : public CliCommand
{
public:
    using CliCommand::CliCommand;
    QCoro::Task<int> execute() override;

private:
    // --format, else the format the file's first bytes tell; nothing (and the usage error) for another word.
    std::optional<exchange::ImportFormat> chosenFormat(const QByteArray& file);
    int failImport(const exchange::ImportError& error, int status);
    // The KeePass file's entries once its password (and key file) open it; nothing, the vault closed and the
    // error printed, when they do not or the file is refused.
    QCoro::Task<std::optional<exchange::ImportSource>> openKdbx(engine::VaultEngine& vault, QByteArray file,
                                                                std::optional<QByteArray> keyFile);
    void printPreview(const exchange::ImportPlan& plan, const exchange::KdbxReadReport* keepass);
    void printKeepassReport(const exchange::KdbxReadReport& report);

    // What the KeePass reader left out or moved, for the preview.
    std::optional<exchange::KdbxReadReport> m_keepassReport;
};

// `export --format F --output FILE`: the vault into a new file that only its owner can read.
class ExportCommand final : public CliCommand
{
public:
    using CliCommand::CliCommand;
    QCoro::Task<int> execute() override;

private:
    // The export password, asked twice; nothing (and the error) when the answers differ.
    QCoro::Task<std::optional<QString>> readNewPassword();
};

// Needs no vault and no store.
class GenerateCommand final : public CliCommand
{
public:
    using CliCommand::CliCommand;
    QCoro::Task<int> execute() override;
    bool needsSecureStore() const override { return false; }

private:
    int generate();
};

// `unlock`: starts the profile's agent, or inside it opens the vault it keeps.
class UnlockCommand final : public CliCommand
{
public:
    using CliCommand::CliCommand;
    QCoro::Task<int> execute() override;

private:
    QCoro::Task<int> unlockInsideAgent();
};

class LockCommand final : public CliCommand
{
public:
    using CliCommand::CliCommand;
    QCoro::Task<int> execute() override;
};

// `help [COMMAND]`: the whole help, or one command's. Runs before the command line is parsed, so that any
// word after it reads as the name of a command.
class HelpCommand final : public CliCommand
{
public:
    HelpCommand(CommandRun& run, QStringList named) : CliCommand(run), m_named(std::move(named)) {}
    QCoro::Task<int> execute() override;
    int print();
    static QString fullText();

private:
    QStringList m_named;
};

} // namespace tamrel::cli
