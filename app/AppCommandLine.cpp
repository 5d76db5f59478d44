/*
 * Answers the terminal-only requests of the desktop program and holds the text they print. The
 * answering function builds the program's documentation record, offers the arguments to the shared
 * documentation handler first, and only then looks for the version and help options itself. A
 * returned number is the exit status and ends main; an empty result lets main go on to create the
 * QApplication.
 */
#include "app/AppCommandLine.h"

#include "host/AppConfig.h"

#include <cstdio>

namespace tamrel::app {
namespace {

void print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

QString helpText(const cli::ProgramDocs& docs)
{
    // The three values go into one arg call, so a percent sign followed by a digit inside a value
    // is not taken for a placeholder.
    QString text = QStringLiteral("Usage: %1 %2\n\n%3\n\nOptions:\n").arg(docs.name, docs.synopsis, docs.description);
    for (const cli::OptionSpec& option : docs.options)
        text += QStringLiteral("  --%1  %2\n").arg(option.name.leftJustified(10), option.help);
    return text;
}

} // namespace

cli::ProgramDocs appProgramDocs()
{
    return {QStringLiteral("tamrel"),
            host::AppConfig::version(),
            QStringLiteral("the Tamrel password manager"),
            QStringLiteral("[OPTIONS]"),
            QStringLiteral("Opens the Tamrel window, or brings the running one to the front. The vault is "
                           "encrypted on this computer before anything reaches the server. For the command line, "
                           "see tamrel-cli(1)."),
            {{QStringLiteral("help"), {}, QStringLiteral("show this help and exit (also -h)"), {}, false, false},
             {QStringLiteral("version"), {}, QStringLiteral("show the version and exit"), {}, false, false}},
            {},
            {},
            {{QStringLiteral("0"), QStringLiteral("the window was closed, or the running one was shown")},
             {QStringLiteral("1"), QStringLiteral("the application could not start")}}};
}

std::optional<int> answerOnTerminal(const QStringList& arguments)
{
    const cli::ProgramDocs docs = appProgramDocs();
    bool ok = true;
    // A text that comes back with ok set to false is an error message: it goes to standard error
    // with a newline added, and the status is 2.
    if (const std::optional<QString> text = cli::documentationRequest(docs, arguments, &ok)) {
        print(ok ? stdout : stderr, *text + (ok ? QString() : QStringLiteral("\n")));
        return ok ? 0 : 2;
    }
    // Tested before help, so "--help --version" prints the version.
    if (arguments.contains(QStringLiteral("--version"))) {
        print(stdout, QStringLiteral("tamrel %1\n").arg(docs.version));
        return 0;
    }
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        print(stdout, helpText(docs));
        return 0;
    }
    return std::nullopt;
}

} // namespace tamrel::app
