#pragma once

#include <QString>

namespace tamrel::cli {

// Exit statuses, one per class of failure.
enum ExitStatus : int {
    ExitOk = 0,
    ExitError = 1,         // anything else ("error", "busy")
    ExitUsage = 2,         // the command line itself is wrong
    ExitAuth = 3,          // not signed in, wrong password or code, session ended, vault locked meanwhile
    ExitNetwork = 4,       // no connection, offline, rate limited
    ExitNotFound = 5,      // no such item or section
    ExitConflict = 6,      // changed elsewhere
    ExitRefused = 7,       // plan, permission or input refused ("item_limit", "read_only", "duplicate", …)
    ExitNoDisplay = 8,     // nowhere to put the clipboard
    ExitNoSecureStore = 9, // no Secret Service to keep the session in
    ExitCertificate = 10,  // the server's certificate failed verification (untrusted, other name, expired)
    ExitAmbiguous = 11,    // an item name or id prefix that fits more than one item
};

// The English text for an engine error key ("Something went wrong. Try again." for unknown keys).
QString errorText(const QString& key, const QString& websiteHost);
// The text of "network" when the change was sent in full and no answer came back.
QString unknownOutcomeText();
// The English text for a section error key.
QString sectionErrorText(const QString& key);
ExitStatus exitStatusFor(const QString& key);

} // namespace tamrel::cli
