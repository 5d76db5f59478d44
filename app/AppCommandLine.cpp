/*
 * Decides from the arguments whether the program answers on the terminal and ends or goes on to
 * the interface. readCommandLine tries the documentation request first, then version, then help,
 * and leaves the check of the remaining options to scan; the first of these that answers settles
 * the exit status. What passes comes back as StartOptions, which the caller hands to readServerCa
 * to load the certificates. Both functions report a refusal through refuse, so a bad option and an
 * unusable certificate file end with the same status 2.
 */
#include "app/AppCommandLine.h"

#include "cli/CaFile.h"
#include "host/AppConfig.h"

#include <QHash>

#include <cstdio>
#include <optional>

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
    // The strings go into one arg call, which fills the places in a single pass: a percent sign
    // with a digit inside a description stays as it is.
    QString text = QStringLiteral("Usage: %1 %2\n\n%3\n\nOptions:\n").arg(docs.name, docs.synopsis, docs.description);
    for (const cli::OptionSpec& option : docs.options) {
        const QString word = option.value.isEmpty() ? option.name : option.name + u' ' + option.value;
        // Pads to 12 characters: "ca-file PEM" has 11 and gets one space, "help" gets eight. A
        // longer word is not cut but pushes its help text to the right.
        text += QStringLiteral("  --%1  %2\n").arg(word.leftJustified(12), option.help);
    }
    return text;
}

// The options Qt itself reads from the command line (one dash or two), and whether each takes a value.
const QHash<QString, bool>& qtOptions()
{
    // Built on the first call and shared by later ones. The names carry no dashes because scan
    // strips them before the lookup.
    static const QHash<QString, bool> options{
        {QStringLiteral("platform"), true},        {QStringLiteral("platformpluginpath"), true},
        {QStringLiteral("platformtheme"), true},   {QStringLiteral("plugin"), true},
        {QStringLiteral("qwindowgeometry"), true}, {QStringLiteral("qwindowicon"), true},
        {QStringLiteral("qwindowtitle"), true},    {QStringLiteral("session"), true},
        {QStringLiteral("display"), true},         {QStringLiteral("geometry"), true},
        {QStringLiteral("style"), true},           {QStringLiteral("stylesheet"), true},
        {QStringLiteral("qmljsdebugger"), true},   {QStringLiteral("reverse"), false},
        {QStringLiteral("widgetcount"), false},    {QStringLiteral("nograb"), false},
        {QStringLiteral("dograb"), false},         {QStringLiteral("sync"), false},
    };
    return options;
}

int refuse(const QString& why)
{
    print(stderr, QStringLiteral("tamrel: %1\nRun tamrel --help for the options.\n").arg(why));
    return 2;
}

// The options of this program that take a value.
const QString kCaFile = QStringLiteral("ca-file");

struct Scanned
{
    std::optional<QString> refused; // why the line cannot start the interface
    std::optional<QString> caFile;
};

// Checks every option against this program's and Qt's, before the window system starts: without a display it
// would abort the process before any word about the option.
Scanned scan(const QStringList& arguments)
{
    Scanned scanned;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        if (!word.startsWith(u'-') || word == QStringLiteral("-"))
            continue;
        if (word == QStringLiteral("--"))
            break;
        QString name = word.mid(word.startsWith(QStringLiteral("--")) ? 2 : 1);
        // Splits at the first equals sign: --ca-file=/a=b.pem gives the name ca-file and the value
        // /a=b.pem, since section from field 1 runs to the end.
        const bool inlineValue = name.contains(u'=');
        const QString value = inlineValue ? name.section(u'=', 1) : QString();
        name = name.section(u'=', 0, 0);
        // With one dash, -ca-file skips this branch and is refused below, as Qt's table does not
        // hold it.
        if (name == kCaFile && word.startsWith(QStringLiteral("--"))) {
            if (!inlineValue && i + 1 >= arguments.size())
                return {QStringLiteral("%1 needs a value").arg(word), {}};
            // Taking the next word moves the index past it, so the path is not examined as an
            // option. A repeated --ca-file replaces the earlier one.
            scanned.caFile = inlineValue ? value : arguments[++i];
            continue;
        }
        const auto known = qtOptions().constFind(name);
        if (known == qtOptions().constEnd())
            return {QStringLiteral("unknown option %1").arg(word), {}};
        // The increment runs only for an option that takes a value and has none inline; it steps
        // over offscreen in -platform offscreen. The value is not kept here, as Qt reads it from
        // argv itself.
        if (*known && !inlineValue && ++i >= arguments.size())
            return {QStringLiteral("%1 needs a value").arg(word), {}};
    }
    return scanned;
}

} // namespace

// The exit statuses listed last describe what refuse and main return, so a new status there needs
// a line here.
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
             {QStringLiteral("version"), {}, QStringLiteral("show the version and exit (also -V)"), {}, false, false},
             {kCaFile,
              QStringLiteral("PEM"),
              QStringLiteral("trust the certificates in this file instead of the system's for the server"),
              {},
              false,
              true}},
            {},
            {},
            {{QStringLiteral("0"), QStringLiteral("the window was closed, or the running one was shown")},
             {QStringLiteral("1"), QStringLiteral("the application could not start")},
             {QStringLiteral("2"), QStringLiteral("an option it does not take, or a --ca-file it cannot use")}}};
}

std::variant<int, StartOptions> readCommandLine(const QStringList& arguments)
{
    const cli::ProgramDocs docs = appProgramDocs();
    bool ok = true;
    if (const std::optional<QString> text = cli::documentationRequest(docs, arguments, &ok)) {
        // When ok is false the text is an error: it goes to standard error with a line break
        // added, and the status is 2 instead of 0.
        print(ok ? stdout : stderr, *text + (ok ? QString() : QStringLiteral("\n")));
        return ok ? 0 : 2;
    }
    // Searched for anywhere in the line and before scan, so --version beside an unknown option
    // still prints the version and returns 0.
    if (arguments.contains(QStringLiteral("--version")) || arguments.contains(QStringLiteral("-V"))) {
        print(stdout, QStringLiteral("tamrel %1\n").arg(docs.version));
        return 0;
    }
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        print(stdout, helpText(docs));
        return 0;
    }
    const Scanned scanned = scan(arguments);
    if (scanned.refused)
        return refuse(*scanned.refused);
    return StartOptions{scanned.caFile.value_or(QString())};
}

std::variant<QByteArray, int> readServerCa(const StartOptions& options)
{
    if (options.caFile.isEmpty())
        return QByteArray();
    std::variant<QByteArray, cli::CaFileError> pem = cli::readCaFile(options.caFile);
    if (const auto* refused = std::get_if<cli::CaFileError>(&pem))
        return refuse(QStringLiteral("--ca-file %1: %2").arg(options.caFile, refused->reason));
    return std::get<QByteArray>(std::move(pem));
}

} // namespace tamrel::app
