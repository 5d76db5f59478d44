// Sections, and the generator (which needs no vault).

#include "cli/CliApp.h"
#include "cli/InputChecks.h"
#include "cli/ItemReference.h"
#include "cli/TerminalText.h"

#include "crypto/GeneratorOptions.h"
#include "crypto/Identifiers.h"
#include "crypto/PassphraseGenerator.h"
#include "crypto/PasswordGenerator.h"
#include "crypto/StrengthEstimate.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

namespace tamrel::cli {

// Lists the sections, or makes one edit and then prints the resulting list the same way. The words
// are checked before the vault is opened, so a mistyped command costs no unlocking. Once openVault
// has succeeded, each way out calls closeVault first.
QCoro::Task<int> CliApp::sections(Context context)
{
    const QStringList words = context.arguments.positionals();
    // value(0) gives an empty string when there are no words, so a plain listing matches no action
    // and passes the whole chain with the edit unused.
    const QString action = words.value(0);
    crypto::SectionEdit edit;
    if (action == QStringLiteral("add") && words.size() == 2) {
        // A new section gets its id here, before the vault is involved; the other two kinds must
        // first look theirs up.
        edit = {crypto::SectionEdit::Kind::Add, crypto::newItemId(), words[1]};
    } else if (action == QStringLiteral("rename") && words.size() == 3) {
        // The id stays empty until the lookup below. For "rename Work Office", words[1] is the
        // section to find and words[2] its new name.
        edit = {crypto::SectionEdit::Kind::Rename, {}, words[2]};
    } else if (action == QStringLiteral("rm") && words.size() == 2) {
        edit = {crypto::SectionEdit::Kind::Remove, {}, {}};
    } else if (!words.isEmpty()) {
        // Reached by an unknown action and by a wrong word count: "add My Notes" without quotes is
        // three words and is refused.
        co_return usage(QStringLiteral("sections takes nothing, add NAME, rename SECTION NAME or rm SECTION"));
    }

    int exitStatus = ExitOk;
    // On failure the pointer is null and exitStatus holds what to return.
    std::shared_ptr<engine::VaultEngine> vault = co_await openVault(context, &exitStatus);
    if (!vault)
        co_return exitStatus;
    crypto::SectionList sections;
    if (words.isEmpty()) {
        sections = co_await vault->sections();
    } else {
        // Adding names no existing section, so it skips this extra fetch.
        if (edit.kind != crypto::SectionEdit::Kind::Add) {
            // Named as --section names one: by id or by name.
            const crypto::SectionList existing = co_await vault->sections();
            const std::optional<QString> id = matchSection(existing, words[1]);
            if (!id) {
                // The vault is open by now, so it is closed before the error is reported.
                closeVault(*vault);
                co_return noSuchSection(words[1]);
            }
            edit.id = *id;
        }
        const engine::SectionsResult result = co_await vault->editSections(edit);
        if (!result.ok) {
            closeVault(*vault);
            co_return failSection(result.error);
        }
        // The edit's own result supplies the list to print, so no second fetch is needed.
        sections = result.folders;
    }
    // Printing below works from the local list alone and needs no open vault.
    closeVault(*vault);
    if (context.json) {
        QJsonArray array;
        for (const crypto::Section& section : std::as_const(sections))
            array.append(QJsonObject{{QStringLiteral("id"), section.id}, {QStringLiteral("name"), section.name}});
        printJson(array);
    } else {
        // Names are free text and could carry control characters, hence terminalSafe; the JSON
        // branch relies on JSON's own escaping. An empty list prints nothing here, but an empty
        // array there.
        for (const crypto::Section& section : std::as_const(sections))
            m_out << terminalSafe(section.id) << "  " << terminalSafe(section.name) << '\n';
    }
    co_return ExitOk;
}

// Makes one password or passphrase from the options alone. It checks for options that contradict
// each other, fills the options of the chosen kind, generates, and prints. Refusals return before
// anything is generated.
int CliApp::generate(const Context& context)
{
    const CliArguments& arguments = context.arguments;
    if (!arguments.positionals().isEmpty())
        return usage(QStringLiteral("generate takes options only"));
    QString value;
    const bool passphrase = arguments.has(QStringLiteral("passphrase"));
    // This and the next check refuse a length option of the wrong kind rather than ignore it, so
    // nobody takes the default size for the one they asked for.
    if (arguments.has(QStringLiteral("length")) && passphrase)
        return usage(QStringLiteral("--length is for passwords; a passphrase takes --words"));
    if (arguments.has(QStringLiteral("words")) && !passphrase)
        return usage(QStringLiteral("--words is for a passphrase: add --passphrase"));
    if (passphrase) {
        crypto::PassphraseOptions options;
        int words = 5;
        // The default goes in as text and takes the same path as a typed number. invalidNumber
        // writes the parsed number to words and returns a text only when it refuses: "--words 7"
        // leaves 7 there, and no option leaves 5.
        if (const std::optional<QString> refused =
                invalidNumber(QStringLiteral("words"), arguments.value(QStringLiteral("words")).value_or(u"5"_s),
                              crypto::kMinPassphraseWords, crypto::kMaxPassphraseWords, &words))
            return invalidInput(*refused);
        options.words = words;
        QString separator = arguments.value(QStringLiteral("separator")).value_or(QStringLiteral("-"));
        // The word "space" stands for the character, and must be translated before the check
        // below, which judges the separator that will really be used.
        if (separator == QStringLiteral("space"))
            separator = QStringLiteral(" ");
        if (!crypto::isAllowedSeparator(separator))
            return invalidInput(QStringLiteral("--separator takes -, ., _ or space"));
        options.separator = separator;
        options.capitalize = arguments.has(QStringLiteral("capitalize"));
        options.includeDigit = arguments.has(QStringLiteral("include-digit"));
        value = crypto::generatePassphrase(options, crypto::effLargeWordlist());
    } else {
        crypto::PasswordOptions options;
        int length = 20;
        if (const std::optional<QString> refused =
                invalidNumber(QStringLiteral("length"), arguments.value(QStringLiteral("length")).value_or(u"20"_s),
                              crypto::kMinPasswordLength, crypto::kMaxPasswordLength, &length))
            return invalidInput(*refused);
        options.length = length;
        // Each class is on unless its option turns it off; with no options all four are used.
        options.upper = !arguments.has(QStringLiteral("no-upper"));
        options.lower = !arguments.has(QStringLiteral("no-lower"));
        options.digits = !arguments.has(QStringLiteral("no-digits"));
        options.symbols = !arguments.has(QStringLiteral("no-symbols"));
        // Reversed in sense: similar characters are left out unless --allow-similar is given.
        options.excludeSimilar = !arguments.has(QStringLiteral("allow-similar"));
        // As in the generator panel, one class always stays: quietly putting one back would give a password
        // of a kind that was not asked for.
        if (!options.upper && !options.lower && !options.digits && !options.symbols)
            return invalidInput(
                QStringLiteral("at least one character class stays on: leave out one of --no-upper, --no-lower, "
                               "--no-digits, --no-symbols"));
        value = crypto::generatePassword(options);
    }
    // Estimated from the finished value, so one call serves both kinds; only the JSON form shows
    // it.
    const crypto::StrengthResult strength = crypto::estimateStrength(value);
    if (context.json) {
        printJson(
            QJsonObject{{QStringLiteral("value"), value},
                        {QStringLiteral("strength"), QJsonObject{{QStringLiteral("score"), strength.score},
                                                                 {QStringLiteral("level"), strength.level},
                                                                 {QStringLiteral("entropy"), strength.entropy}}}});
    } else {
        // The value stands alone on its line, so a script can capture it as it is.
        m_out << value << '\n';
    }
    return ExitOk;
}

} // namespace tamrel::cli
