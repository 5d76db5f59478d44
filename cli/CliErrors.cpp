/*
 * Turns the error keys that name a failure into what the user gets: a sentence to read and an exit
 * status for scripts. Text and status are looked up separately, from the same key, so a new key
 * usually needs an entry in both places. Items and sections share the keys, and sectionErrorText
 * only rewords those that read differently for a section before it falls back on errorText.
 * Unknown keys are not refused: they end in a general text and in ExitError.
 */
#include "cli/CliErrors.h"

#include <QHash>
#include <QStringList>

namespace tamrel::cli {

// Looks the key up in a fixed table, after handling the two keys whose text names the website.
// `websiteHost` is used for those two only.
QString errorText(const QString& key, const QString& websiteHost)
{
    // Built once and shared by all calls, so it can hold only texts that do not depend on an
    // argument. The texts speak of items; wording for sections belongs in sectionErrorText.
    static const QHash<QString, QString> texts{
        {QStringLiteral("copy_failed"), QStringLiteral("Couldn't copy.")},
        {QStringLiteral("not_found"), QStringLiteral("The item no longer exists.")},
        {QStringLiteral("invalid_credentials"), QStringLiteral("Wrong email or password.")},
        {QStringLiteral("email_unverified"), QStringLiteral("Verify your email first, from the message we sent.")},
        {QStringLiteral("account_suspended"), QStringLiteral("This account is suspended.")},
        {QStringLiteral("device_limit"),
         QStringLiteral("You've reached your plan's device limit. You can replace the previous device.")},
        {QStringLiteral("rate_limited"), QStringLiteral("Too many attempts. Wait a moment.")},
        {QStringLiteral("invalid_second_factor"), QStringLiteral("Wrong code.")},
        {QStringLiteral("ticket_expired"), QStringLiteral("The second step timed out. Sign in again.")},
        {QStringLiteral("wrong_password"), QStringLiteral("Wrong master password.")},
        {QStringLiteral("plan_feature"), QStringLiteral("The PIN isn't available on your current plan.")},
        {QStringLiteral("invalid_pin"), QStringLiteral("Wrong PIN.")},
        {QStringLiteral("pin_locked"),
         QStringLiteral("The PIN was turned off after too many wrong tries. Use the master password.")},
        {QStringLiteral("signed_out"), QStringLiteral("The session ended. Sign in again.")},
        {QStringLiteral("locked"),
         QStringLiteral("The vault locked while the command waited for an answer; nothing was changed. Unlock it "
                        "again.")},
        {QStringLiteral("network"), QStringLiteral("Couldn't reach the server. Check your connection.")},
        {QStringLiteral("version_conflict"), QStringLiteral("This item changed on another device.")},
        {QStringLiteral("offline"), QStringLiteral("You're offline: editing needs a connection.")},
        {QStringLiteral("hello_unavailable"), QStringLiteral("Windows Hello isn't set up on this computer.")},
        {QStringLiteral("hello_cancelled"), QStringLiteral("Windows Hello was cancelled.")},
        {QStringLiteral("read_only"), QStringLiteral("You can only read this vault.")},
        {QStringLiteral("billing_required"),
         QStringLiteral("The organization's subscription isn't active, so new items can't be added to its vaults "
                        "now.")},
        {QStringLiteral("hello_off"),
         QStringLiteral("Windows Hello stopped on this computer (turned off, or its key changed). Use your master "
                        "password, then turn it on again if you like.")},
        {QStringLiteral("busy"), QStringLiteral("Wait until the current action finishes.")},
        {QStringLiteral("error"), QStringLiteral("Something went wrong. Try again.")},
    };
    // Composed per call and kept out of the static table, which would otherwise hold on to the
    // host of the very first call.
    if (key == QStringLiteral("vault_setup_required"))
        return QStringLiteral("Finish setting up your vault on %1 first.").arg(websiteHost);
    if (key == QStringLiteral("item_limit"))
        return QStringLiteral("You've reached your plan's item limit. Upgrade on %1.").arg(websiteHost);
    // A key without a text gets the one for "error", so that entry must stay in the table; without
    // it an unknown key would give an empty message.
    return texts.value(key, texts.value(QStringLiteral("error")));
}

// Meant for the case that CliEnvironment::changeOutcomeUnknown reports, where the plain "network"
// text would suggest that nothing was saved. It is a text without a key of its own, so it has no
// part in choosing the exit status.
QString unknownOutcomeText()
{
    return QStringLiteral("The connection failed after the change was sent, so it may have been saved. Check (with "
                          "list or show) before you repeat it.");
}

// Rewords keys for sections: "not_found" speaks of a section here and of an item in errorText. The
// keys "empty", "too_long", "duplicate" and "limit" have a text only here; passed to errorText
// they would give the general one.
QString sectionErrorText(const QString& key)
{
    // The 40 characters and 50 sections are part of the wording only; changing them here changes
    // no limit.
    static const QHash<QString, QString> texts{
        {QStringLiteral("empty"), QStringLiteral("Enter a name for the section.")},
        {QStringLiteral("too_long"), QStringLiteral("The name is longer than 40 characters.")},
        {QStringLiteral("duplicate"), QStringLiteral("You already have a section with this name.")},
        {QStringLiteral("limit"), QStringLiteral("You've reached the maximum of 50 sections.")},
        {QStringLiteral("not_found"), QStringLiteral("This section no longer exists.")},
        {QStringLiteral("offline"), QStringLiteral("You're offline: editing sections needs a connection.")},
        {QStringLiteral("error"), QStringLiteral("Couldn't save. Check your connection and try again.")},
    };
    // A key such as "network" is missing above and gets the text from errorText. A wholly unknown
    // key takes the same way and ends as "Something went wrong", not as this table's own "error"
    // text.
    return texts.contains(key) ? texts.value(key) : errorText(key, {});
}

// Groups the keys into the few statuses a script can tell apart. No key stands in more than one
// group, so the order of the checks does not matter; keep it that way when adding one.
ExitStatus exitStatusFor(const QString& key)
{
    // Covers everything that stops a sign-in or an unlock, not just wrong passwords.
    // "device_limit" is here although it comes from the plan, while "item_limit" counts as
    // refused.
    static const QStringList auth{QStringLiteral("wrong_password"),
                                  QStringLiteral("invalid_credentials"),
                                  QStringLiteral("signed_out"),
                                  QStringLiteral("ticket_expired"),
                                  QStringLiteral("invalid_second_factor"),
                                  QStringLiteral("invalid_pin"),
                                  QStringLiteral("pin_locked"),
                                  QStringLiteral("account_suspended"),
                                  QStringLiteral("email_unverified"),
                                  QStringLiteral("device_limit"),
                                  QStringLiteral("hello_off"),
                                  QStringLiteral("hello_unavailable"),
                                  QStringLiteral("hello_cancelled"),
                                  QStringLiteral("locked")};
    // "rate_limited" shares the status for no connection, although the server did answer; its text
    // is what tells the two apart.
    static const QStringList network{QStringLiteral("network"), QStringLiteral("offline"),
                                     QStringLiteral("rate_limited")};
    // Holds the limits of the plan and missing permissions, together with the section names that
    // were not accepted ("empty", "too_long", "duplicate") and the section limit.
    static const QStringList refused{QStringLiteral("item_limit"),
                                     QStringLiteral("plan_feature"),
                                     QStringLiteral("read_only"),
                                     QStringLiteral("billing_required"),
                                     QStringLiteral("vault_setup_required"),
                                     QStringLiteral("empty"),
                                     QStringLiteral("too_long"),
                                     QStringLiteral("duplicate"),
                                     QStringLiteral("limit")};
    if (auth.contains(key))
        return ExitAuth;
    if (network.contains(key))
        return ExitNetwork;
    // The same status for a missing item and a missing section; only the text differs between
    // them.
    if (key == QStringLiteral("not_found"))
        return ExitNotFound;
    if (key == QStringLiteral("version_conflict"))
        return ExitConflict;
    if (refused.contains(key))
        return ExitRefused;
    // Reached on purpose by "copy_failed", "busy" and "error", and also by any key missing above,
    // so a new key that is forgotten here still reports a failure.
    return ExitError;
}

} // namespace tamrel::cli
