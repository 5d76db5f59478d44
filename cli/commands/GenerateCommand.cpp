/*
 * Generates a password or a passphrase from command-line options alone and prints it; no vault is
 * opened. The presence of --passphrase picks one of two branches, each of which fills an options
 * object, refuses bad values and calls its generator. The finished value is then rated for
 * strength, which shows in the JSON output only.
 */
#include "cli/InputChecks.h"
#include "cli/commands/Verbs.h"

#include "crypto/GeneratorOptions.h"
#include "crypto/PassphraseGenerator.h"
#include "crypto/PasswordGenerator.h"
#include "crypto/StrengthEstimate.h"

using namespace Qt::Literals::StringLiterals;

namespace tamrel::cli {

// Nothing here has to wait; the coroutine only gives the synchronous generate() the form that
// verbs are run in.
QCoro::Task<int> GenerateCommand::execute()
{
    co_return generate();
}

// Returns the exit status. Each refusal returns before a generator is called, so a run prints
// either one value or one error.
int GenerateCommand::generate()
{
    const CliArguments& given = arguments();
    if (!given.positionals().isEmpty())
        return output().usage(QStringLiteral("generate takes options only"));
    QString value;
    const bool passphrase = given.has(QStringLiteral("passphrase"));
    // An option of the other mode is refused rather than ignored: `--passphrase --length 30` would
    // otherwise print a passphrase while the user believes the length was honoured.
    if (given.has(QStringLiteral("length")) && passphrase)
        return output().usage(QStringLiteral("--length is for passwords; a passphrase takes --words"));
    if (given.has(QStringLiteral("words")) && !passphrase)
        return output().usage(QStringLiteral("--words is for a passphrase: add --passphrase"));
    if (passphrase) {
        crypto::PassphraseOptions options;
        int words = 5;
        // A set result is the text of the refusal. The default "5" is passed as text so that it
        // goes through the same range check as a typed number; keep it equal to the initial value
        // of `words`.
        if (const std::optional<QString> refused =
                invalidNumber(QStringLiteral("words"), given.value(QStringLiteral("words")).value_or(u"5"_s),
                              crypto::kMinPassphraseWords, crypto::kMaxPassphraseWords, &words))
            return output().invalidInput(*refused);
        options.words = words;
        QString separator = given.value(QStringLiteral("separator")).value_or(QStringLiteral("-"));
        // The word "space" is translated before the check, because isAllowedSeparator has to see
        // the character that will really be used.
        if (separator == QStringLiteral("space"))
            separator = QStringLiteral(" ");
        if (!crypto::isAllowedSeparator(separator))
            return output().invalidInput(QStringLiteral("--separator takes -, ., _ or space"));
        options.separator = separator;
        // Both extras are off unless asked for.
        options.capitalize = given.has(QStringLiteral("capitalize"));
        options.includeDigit = given.has(QStringLiteral("include-digit"));
        value = crypto::generatePassphrase(options, crypto::effLargeWordlist());
    } else {
        crypto::PasswordOptions options;
        int length = 20;
        // The same pattern as for --words: a missing --length is checked as "20".
        if (const std::optional<QString> refused =
                invalidNumber(QStringLiteral("length"), given.value(QStringLiteral("length")).value_or(u"20"_s),
                              crypto::kMinPasswordLength, crypto::kMaxPasswordLength, &length))
            return output().invalidInput(*refused);
        options.length = length;
        // The four classes are on by default and the options switch them off, hence the negations:
        // `--no-symbols` alone leaves upper, lower and digits.
        options.upper = !given.has(QStringLiteral("no-upper"));
        options.lower = !given.has(QStringLiteral("no-lower"));
        options.digits = !given.has(QStringLiteral("no-digits"));
        options.symbols = !given.has(QStringLiteral("no-symbols"));
        // Also on by default, but the option is worded the other way round: --allow-similar turns
        // the exclusion off.
        options.excludeSimilar = !given.has(QStringLiteral("allow-similar"));
        // As in the generator panel, one class always stays: quietly putting one back would give a password
        // of a kind that was not asked for.
        if (!options.upper && !options.lower && !options.digits && !options.symbols)
            return output().invalidInput(
                QStringLiteral("at least one character class stays on: leave out one of --no-upper, --no-lower, "
                               "--no-digits, --no-symbols"));
        value = crypto::generatePassword(options);
    }
    const crypto::StrengthResult strength = crypto::estimateStrength(value);
    if (json()) {
        output().printJson(
            QJsonObject{{QStringLiteral("value"), value},
                        {QStringLiteral("strength"), QJsonObject{{QStringLiteral("score"), strength.score},
                                                                 {QStringLiteral("level"), strength.level},
                                                                 {QStringLiteral("entropy"), strength.entropy}}}});
    } else {
        // The value stands alone on its line, without label or strength, so a script can capture
        // the output as it is.
        out() << value << '\n';
    }
    return ExitOk;
}

} // namespace tamrel::cli
