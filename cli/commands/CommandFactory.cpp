/*
 * Turns the verb typed on the command line into the command object that will run it. A static hash
 * pairs each word with a function that builds one command class over the caller's CommandRun, so
 * looking up a word and calling what it finds is the whole path.
 */
#include "cli/commands/CommandFactory.h"

#include "cli/commands/Verbs.h"

#include <QHash>

namespace tamrel::cli {
namespace {

// Each instantiation has the same plain function type, whatever class it builds, so the addresses
// can share one hash.
template <typename Verb> std::unique_ptr<CliCommand> make(CommandRun& run)
{
    return std::make_unique<Verb>(run);
}

} // namespace

std::unique_ptr<CliCommand> commandFor(const QString& word, CommandRun& run)
{
    using Maker = std::unique_ptr<CliCommand> (*)(CommandRun&);
    // Built on the first call and kept. The match is exact and case-sensitive: "login" is found,
    // "Login" is not.
    static const QHash<QString, Maker> verbs{
        {QStringLiteral("login"), &make<LoginCommand>},       {QStringLiteral("logout"), &make<LogoutCommand>},
        {QStringLiteral("status"), &make<StatusCommand>},     {QStringLiteral("pin"), &make<PinCommand>},
        {QStringLiteral("list"), &make<ListCommand>},         {QStringLiteral("show"), &make<ShowCommand>},
        {QStringLiteral("copy"), &make<CopyCommand>},         {QStringLiteral("add"), &make<AddCommand>},
        {QStringLiteral("edit"), &make<EditCommand>},         {QStringLiteral("rm"), &make<RemoveCommand>},
        {QStringLiteral("sections"), &make<SectionsCommand>}, {QStringLiteral("generate"), &make<GenerateCommand>},
        {QStringLiteral("totp"), &make<TotpCommand>},         {QStringLiteral("auto-save"), &make<AutoSaveCommand>},
        {QStringLiteral("unlock"), &make<UnlockCommand>},     {QStringLiteral("lock"), &make<LockCommand>},
        {QStringLiteral("import"), &make<ImportCommand>},     {QStringLiteral("export"), &make<ExportCommand>}};
    // For an absent word value() returns a default-made Maker, which is a null pointer; the test
    // on the next line turns that into nullptr.
    const Maker maker = verbs.value(word);
    return maker ? maker(run) : nullptr;
}

} // namespace tamrel::cli
