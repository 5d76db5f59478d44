/*
 * Holds the command line's vocabulary as data: the commands with their options and accepted words,
 * the global options, the exit statuses, the environment variables and the prose of the help.
 * Small builders make the option entries, and the lists are function-local statics, built on first
 * use and handed out by reference. The command table draws on copyableFields, which draws on the
 * engine's item fields, so a field added there reaches copy and show --field without an edit here.
 * findCommand searches that table, and cliProgramDocs bundles everything into one value. An entry
 * here only describes a command or option; it does not implement it.
 */
#include "cli/CliCommandTable.h"

#include "engine/ItemFields.h"
#include "engine/ItemRecord.h"

namespace tamrel::cli {
namespace {

// Builds an option that takes a value. `value` is the placeholder shown for it, such as NAME, and
// `choices` the words it can be, left empty for free text such as --search.
OptionSpec valued(const char* name, const char* value, const char* help, QStringList choices = {})
{
    // Filled by position, so a member added to OptionSpec or moved within it has to be matched
    // here and in flag(). The name and placeholder are read as Latin-1 and only the help as UTF-8:
    // a character beyond ASCII, written in a UTF-8 source, would come out garbled in the first
    // two.
    return {QString::fromLatin1(name),
            QString::fromLatin1(value),
            QString::fromUtf8(help),
            std::move(choices),
            false,
            false};
}

// Starts from valued() and then marks the value as a file path, which --ca-file, --key-file and
// --output use. The mark says nothing about the file existing: --output names one that must still
// be created.
OptionSpec pathValued(const char* name, const char* value, const char* help)
{
    OptionSpec option = valued(name, value, help);
    option.path = true;
    return option;
}

// Builds an option without a value. The empty placeholder is what sets its entry apart from one
// made by valued(), so a valued option should not be given an empty placeholder.
OptionSpec flag(const char* name, const char* help)
{
    return {QString::fromLatin1(name), {}, QString::fromUtf8(help), {}, false, false};
}

// Shared by --logins and --cards of auto-save. This list and the next are filled during static
// initialization and copied into the command table, so commandTable() must not be called first
// from another source file's static initializer, which could run before they are filled.
const QStringList kOnOff{QStringLiteral("on"), QStringLiteral("off")};
// Import and export both take their --format choices from here, so a format added to the list is
// offered by both. Their usage lines spell out tamrel|kdbx|csv by hand and need the same change.
const QStringList kExchangeFormats{QStringLiteral("tamrel"), QStringLiteral("kdbx"), QStringLiteral("csv")};

// The options that add and edit have in common. Each call returns a fresh list, so commandTable
// can extend the one for add without touching the one for edit.
QList<OptionSpec> itemFieldOptions()
{
    // The value of --secret is the name of a field, not the secret itself, which is prompted for
    // or read from standard input. That keeps secrets out of the command line, and the choices
    // come from secretFieldNames so that the option and the help text name the same fields.
    OptionSpec secret =
        valued("secret", "FIELD", "prompt for this secret field (or read it from standard input)", secretFieldNames());
    // One command can set several secrets, as in --secret number --secret cvv.
    // CliArguments::values returns repeated values in the order given, which matters when the
    // secrets are then read one per line. The mark is set by name because valued() leaves it off.
    secret.repeatable = true;
    // The favourite mark has two flags rather than one so that an edit can tell three cases apart:
    // set it, take it off, or, with neither given, say nothing about it. Option names use dashes
    // where field keys use capitals: --bank-name stands for the field bankName.
    return {valued("name", "NAME", "the item's name"),
            valued("username", "USER", "a login's user name"),
            valued("url", "URL", "a login's web address"),
            valued("notes", "TEXT", "notes"),
            valued("holder", "NAME", "a card's or account's holder"),
            valued("expiry", "MM/YY", "a card's expiry: MM/YY, or any spelling such as 3/2027 that reads as one"),
            valued("bank-name", "NAME", "the bank"),
            valued("swift", "CODE", "a bank account's SWIFT code"),
            valued("section", "SECTION", "the section, by id or name (\"\" for none)"),
            valued("importance", "LEVEL", "the importance", engine::importanceLevels()),
            flag("favorite", "mark as a favourite"),
            flag("no-favorite", "take the favourite mark off"),
            flag("generate", "fill a login's password with a new one"),
            secret};
}

} // namespace

// These are field keys as --secret takes them, and cliDescription joins them into its text in this
// order. The list is kept by hand, apart from the engine's item fields, so a new secret field has
// to be added here as well.
const QStringList& secretFieldNames()
{
    static const QStringList names{QStringLiteral("password"), QStringLiteral("number"), QStringLiteral("cvv"),
                                   QStringLiteral("pin"),      QStringLiteral("iban"),   QStringLiteral("totpSecret")};
    return names;
}

// Joins the engine's item fields, in the engine's order, with two names for one-time codes:
// totpSecret is the stored secret, totp the code computed from it.
const QStringList& copyableFields()
{
    // The lambda runs once, on the first call; after that the finished list is returned without
    // asking the engine again.
    static const QStringList names = [] {
        QStringList all;
        for (const engine::ItemField& field : engine::itemFields())
            all.append(field.key.toString());
        // The position matters beyond this list: show cuts its --field choices with first(size -
        // 1) to leave out totp. A name appended after totp would be dropped there instead, and
        // totp would be offered by show. New names belong before it.
        all << QStringLiteral("totpSecret") << QStringLiteral("totp"); // "totp" last: it is no stored field
        return all;
    }();
    return names;
}

// Kept apart from the commands' own lists, so an option here is not repeated in them: --pin stands
// in the usage of login and unlock but in neither option list. The hidden --print-completion and
// --print-man are left out of this table.
const QList<OptionSpec>& globalOptions()
{
    // The short forms -h and -V appear only in the help text; the entries themselves hold no short
    // name, so adding one to a text does not make it work.
    static const QList<OptionSpec> options{
        valued("server", "URL", "the server's https origin (default: $TAMREL_SERVER, else the built-in one)"),
        pathValued("ca-file", "PEM",
                   "trust the certificates in this file instead of the system's (default: $TAMREL_CA_FILE)"),
        valued("profile", "NAME", "a separate session and offline copy (letters, digits, '-', '_')"),
        flag("json", "machine-readable output, errors included"),
        flag("password-stdin", "read the master password from the first line of standard input"),
        flag("pin", "unlock with the PIN instead of the master password"),
        flag("verbose", "diagnostic log lines on standard error"),
        flag("help", "show the commands and exit (also -h)"),
        flag("version", "show the version and exit (also -V)"),
    };
    return options;
}

// Because the table is a static that is never changed after it is built, pointers and references
// into it, such as those findCommand returns, stay valid while the program runs.
const QList<CommandSpec>& commandTable()
{
    static const QList<CommandSpec> commands = [] {
        // A copy of the shared item options, extended below with the two that only add takes:
        // --kind in front and --vault at the end. Edit gets the plain list, so neither an item's
        // kind nor its collection can be changed through it.
        QList<OptionSpec> addOptions = itemFieldOptions();
        // The default named in the help is only text; the entry carries no default value, so the
        // code that adds an item has to apply it.
        addOptions.prepend(valued("kind", "KIND", "the kind of item (default login)",
                                  {QStringLiteral("login"), QStringLiteral("card"), QStringLiteral("bank")}));
        addOptions.append(valued("vault", "COLLECTION-ID", "put it in a shared collection"));
        // Each entry gives, in order, the name, the usage after the name, the summary, the options
        // and the words an argument can be. Those words may belong to a later argument: for copy
        // they are the FIELD after ITEM, while for sections they are the first word. Usage lines
        // are written by hand and are not derived from the option lists, so the two must be
        // changed together.
        QList<CommandSpec> all{
            {QStringLiteral("login"),
             QStringLiteral("EMAIL [--totp CODE | --backup-code CODE | --email-code | --pin] [--replace-device]"),
             QStringLiteral("sign in on this computer"),
             {valued("totp", "CODE", "the authenticator app's code"), valued("backup-code", "CODE", "a backup code"),
              flag("email-code", "have a code sent by e-mail"),
              flag("replace-device", "take the place of the previous device at the plan's limit")},
             {}},
            {QStringLiteral("status"), {}, QStringLiteral("the session state, without unlocking"), {}, {}},
            {QStringLiteral("logout"), {}, QStringLiteral("sign out and forget the offline copy"), {}, {}},
            {QStringLiteral("list"),
             QStringLiteral("[--kind KIND] [--search TEXT] [--section SECTION] [--sort ORDER] [--shared]"),
             QStringLiteral("list the items"),
             {valued("kind", "KIND", "only this kind",
                     {QStringLiteral("login"), QStringLiteral("card"), QStringLiteral("bank")}),
              valued("search", "TEXT", "only items whose name, user name or address holds TEXT"),
              valued("section", "SECTION", "only the items of this section, by id or name"),
              valued("sort", "ORDER", "the order",
                     {QStringLiteral("default"), QStringLiteral("date"), QStringLiteral("importance")}),
              flag("shared", "only items of shared collections")},
             {}},
            {QStringLiteral("show"),
             QStringLiteral("ITEM [--field FIELD] [--reveal]"),
             QStringLiteral("show an item; secrets stay masked without --reveal"),
             {valued("field", "FIELD", "print only this field's value",
                     copyableFields().first(copyableFields().size() - 1)),
              flag("reveal", "show the secret fields")},
             {}},
            {QStringLiteral("copy"),
             QStringLiteral("ITEM FIELD"),
             QStringLiteral("copy a field (or \"totp\", the current one-time code); cleared after 30 seconds"),
             {},
             copyableFields()},
            {QStringLiteral("totp"),
             QStringLiteral("ITEM"),
             QStringLiteral("the item's current one-time code and the seconds it stays valid"),
             {},
             {}},
            {QStringLiteral("add"),
             QStringLiteral("[--kind KIND] --name NAME [OPTIONS]"),
             QStringLiteral("add an item"),
             addOptions,
             {}},
            {QStringLiteral("edit"),
             QStringLiteral("ITEM [OPTIONS]"),
             QStringLiteral("change an item; nothing is written when nothing changes"),
             itemFieldOptions(),
             {}},
            {QStringLiteral("rm"),
             QStringLiteral("ITEM [--yes]"),
             QStringLiteral("delete an item; asks first when standard input is a terminal"),
             {flag("yes", "delete without asking")},
             {}},
            {QStringLiteral("sections"),
             QStringLiteral("[add NAME | rename SECTION NAME | rm SECTION]"),
             QStringLiteral("list, add, rename or remove sections"),
             {},
             {QStringLiteral("add"), QStringLiteral("rename"), QStringLiteral("rm")}},
            {QStringLiteral("generate"),
             QStringLiteral("[--length N] [--passphrase [--words N]] [OPTIONS]"),
             QStringLiteral("a new password or passphrase, without a vault"),
             {valued("length", "N", "password length, 8 to 64 (default 20)"), flag("no-upper", "no capital letters"),
              flag("no-lower", "no small letters"), flag("no-digits", "no digits"), flag("no-symbols", "no symbols"),
              flag("allow-similar", "allow look-alike characters (l, 1, O, 0)"),
              flag("passphrase", "words instead of characters"),
              valued("words", "N", "passphrase words, 4 to 8 (default 5)"),
              valued("separator", "SEP", "between the words (default -)",
                     {QStringLiteral("-"), QStringLiteral("."), QStringLiteral("_"), QStringLiteral("space")}),
              flag("capitalize", "capitalise each word"), flag("include-digit", "add a digit to one word")},
             {}},
            {QStringLiteral("pin"),
             QStringLiteral("setup | disable"),
             QStringLiteral("turn the PIN on or off for this device"),
             {},
             {QStringLiteral("setup"), QStringLiteral("disable")}},
            {QStringLiteral("unlock"),
             QStringLiteral("[--pin]"),
             QStringLiteral("unlock once and keep the vault open in this profile's agent for the commands after it"),
             {},
             {}},
            {QStringLiteral("lock"),
             {},
             QStringLiteral("lock the vault the agent keeps open and stop the agent (succeeds when none runs)"),
             {},
             {}},
            {QStringLiteral("import"),
             QStringLiteral("FILE [--format tamrel|kdbx|csv] [--key-file F] [--map FIELD=COLUMN,...] [--dry-run] "
                            "[--include-duplicates]"),
             QStringLiteral("bring in a Tamrel export, a KeePass file or a CSV export; shows what it adds first"),
             {valued("format", "FORMAT", "the file's format (default: told from its content)", kExchangeFormats),
              pathValued("key-file", "F", "the KeePass key file"),
              valued("map", "FIELD=COLUMN,...",
                     "which CSV column fills which field, for columns of no known export (fields: name, username, "
                     "password, url, notes, totpSecret, section, holder, number, expiry, cvv, pin, bankName, iban, "
                     "swift)"),
              flag("dry-run", "show what would be added and write nothing"),
              flag("include-duplicates", "add entries the vault already holds too")},
             {}},
            {QStringLiteral("export"),
             QStringLiteral(
                 "--format tamrel|kdbx|csv --output FILE [--cipher aes|chacha20] [--include-shared] [--yes]"),
             QStringLiteral("write the vault to a new file readable by you only; tamrel and kdbx are encrypted"),
             {valued("format", "FORMAT", "the file's format", kExchangeFormats),
              pathValued("output", "FILE", "the new file (an existing one is never replaced)"),
              valued("cipher", "CIPHER", "a KeePass file's cipher (default: aes)",
                     {QStringLiteral("aes"), QStringLiteral("chacha20")}),
              flag("include-shared", "the items of shared collections you can read too"),
              flag("yes", "write a CSV file (every password unencrypted) without asking")},
             {}},
            {QStringLiteral("auto-save"),
             QStringLiteral("[--logins on|off] [--cards on|off]"),
             QStringLiteral("show or change whether new logins and cards are saved on their own"),
             {valued("logins", "on|off", "save new logins on their own", kOnOff),
              valued("cards", "on|off", "save new cards on their own", kOnOff)},
             {}},
        };
        // The names are collected before help itself is appended, so help offers every other
        // command as its argument but not itself. A command added after this loop would be missing
        // from those words; new entries go in the list above.
        QStringList names;
        for (const CommandSpec& command : all)
            names.append(command.name);
        all.append({QStringLiteral("help"),
                    QStringLiteral("[COMMAND]"),
                    QStringLiteral("show the commands, or one command with its options"),
                    {},
                    names});
        return all;
    }();
    return commands;
}

// The numbers are written out as text and not taken from ExitStatus, so a change to those values,
// or to how exitStatusFor groups its keys, needs a matching change here.
const QList<std::pair<QString, QString>>& exitStatusTable()
{
    // A list of pairs and not a map, which keeps the statuses in numeric order; sorted as text, 10
    // and 11 would come before 2.
    static const QList<std::pair<QString, QString>> statuses{
        {QStringLiteral("0"), QStringLiteral("success")},
        {QStringLiteral("1"), QStringLiteral("other error")},
        {QStringLiteral("2"),
         QStringLiteral("wrong command line or input, checked before any request (input that is not UTF-8 too, a "
                        "file to import that cannot be read)")},
        {QStringLiteral("3"),
         QStringLiteral("not signed in (or signed in to another server), wrong password or code, or the "
                        "agent's vault locked while the command waited for an answer; the wrong password of a "
                        "file to import")},
        {QStringLiteral("4"), QStringLiteral("no connection, or offline")},
        {QStringLiteral("5"), QStringLiteral("not found")},
        {QStringLiteral("6"), QStringLiteral("changed on another device")},
        {QStringLiteral("7"), QStringLiteral("refused (plan, permission, an item the server would not take; an "
                                             "import stopped at the item limit)")},
        {QStringLiteral("8"), QStringLiteral("no display for the clipboard")},
        {QStringLiteral("9"), QStringLiteral("no Secret Service to keep the session in (no D-Bus session bus, as "
                                             "over SSH, none on it, or no unlocked keyring)")},
        {QStringLiteral("10"), QStringLiteral("the server's certificate is not trusted (unknown authority, "
                                              "hostname mismatch, expired)")},
        {QStringLiteral("11"), QStringLiteral("the name or id start fits more than one item (they are listed)")},
    };
    return statuses;
}

// Describes the variables only; an entry here does not cause one to be read. For the first two the
// option on the command line takes precedence.
const QList<std::pair<QString, QString>>& environmentTable()
{
    static const QList<std::pair<QString, QString>> variables{
        {QStringLiteral("TAMREL_SERVER"), QStringLiteral("the server, as --server (the option wins)")},
        {QStringLiteral("TAMREL_CA_FILE"), QStringLiteral("the certificates to trust, as --ca-file (the option wins)")},
        {QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("where the agent of tamrel-cli unlock listens")},
    };
    return variables;
}

// Builds the text anew on each call, unlike the tables, so the names of the secret fields always
// match secretFieldNames.
QString cliDescription()
{
    // The text has one placeholder, %1, replaced by "password, number, cvv, pin, iban,
    // totpSecret". Any other percent sign followed by a digit would also count as a placeholder
    // for arg(), so avoid that in the prose.
    return QStringLiteral(
               "ITEM is an item's id, a unique start of it (4 characters or more), or its exact name (any letter "
               "case). "
               "SECTION is a section's id or name.\n\n"
               "The vault unlocks for the length of one command: with the master password (prompted, or the first line "
               "of standard input with --password-stdin), or with the PIN (--pin). Without a server it opens the "
               "offline copy. Secret fields (%1) are never taken from the command line: name them with --secret FIELD "
               "and they are prompted without echo, or read one per line from standard input. --generate fills a "
               "login's password with a new one.\n\n"
               "tamrel-cli unlock asks for the master password (or the PIN with --pin) once and starts an agent "
               "that keeps the vault unlocked in memory; later commands of the same profile and server ask it instead "
               "of unlocking, with the same output and exit status. It listens on a socket in a private folder of "
               "$XDG_RUNTIME_DIR, answers only processes of the same user, and locks and stops after 15 minutes "
               "without a command, when the computer sleeps or the screen locks, and on tamrel-cli lock (also run by "
               "login and logout). Without XDG_RUNTIME_DIR there is no agent (no_agent, status 1).\n\n"
               "--json prints JSON on standard output, failures too: {\"error\": {\"key\": KEY, \"message\": TEXT}}, "
               "with the same exit status. Secrets that are not revealed are left out of it. An item's section is its "
               "section id, under \"section\"; its other fields keep the names that --field, copy and --secret "
               "take (bankName for --bank-name).\n\n"
               "Errors go to standard error as KEY: TEXT.")
        .arg(secretFieldNames().join(QStringLiteral(", ")));
}

// Only the version comes from the caller; the rest is read from the functions above, so the
// documentation follows the tables.
ProgramDocs cliProgramDocs(const QString& version)
{
    // Filled by position. The environment and exit status tables have the same type, so swapping
    // them would still compile and print each under the other's heading.
    return {QStringLiteral("tamrel-cli"),
            version,
            QStringLiteral("the Tamrel password manager on the command line"),
            QStringLiteral("[OPTIONS] COMMAND [ARGS]"),
            cliDescription(),
            globalOptions(),
            commandTable(),
            environmentTable(),
            exitStatusTable()};
}

// Compares exactly, letter case included: "list" is found, "List" is not. The result points into
// the static table, so the caller must not delete it and has to check for nullptr before using it.
const CommandSpec* findCommand(const QString& name)
{
    for (const CommandSpec& command : commandTable()) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

} // namespace tamrel::cli
