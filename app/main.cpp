// The Tamrel desktop application: the host with its single window, showing the page's root.

#include "app/AppCommandLine.h"
#include "host/AppConfig.h"
#include "host/HostApplication.h"
#include "host/HttpBridge.h"
#include "host/ProcessHardening.h"
#include "host/SingleInstance.h"
#include "ui/shell/AppRoot.h"

#include <QApplication>
#include <QByteArray>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <variant>

int main(int argc, char* argv[])
{
    using tamrel::host::AppConfig;
    using tamrel::host::HostApplication;

    tamrel::host::hardenProcess();
    // Answered before QApplication exists, so that they need no display and never start the interface.
    QStringList arguments;
    // Starts at 1 because readCommandLine expects the words without the program name.
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    std::variant<int, tamrel::app::StartOptions> line = tamrel::app::readCommandLine(arguments);
    if (const int* status = std::get_if<int>(&line))
        return *status;
    const tamrel::app::StartOptions options = std::get<tamrel::app::StartOptions>(std::move(line));
    // QApplication removes the options it recognises from argc and argv, so the words had to be
    // copied and checked before this line.
    QApplication application(argc, argv);
    // Done before the host is built, so that a file that cannot be used ends the program without a
    // window.
    std::variant<QByteArray, int> serverCa = tamrel::app::readServerCa(options);
    if (const int* status = std::get_if<int>(&serverCa))
        return *status;
    QApplication::setApplicationName(AppConfig::productName());
    QApplication::setApplicationVersion(AppConfig::version());
    QApplication::setOrganizationName(AppConfig::productName());
    QGuiApplication::setDesktopFileName(AppConfig::identifier());

    tamrel::host::ServerTrust trust;
    // serverCa surely holds the bytes here, since a status has already returned above. Without a
    // file, trust keeps its default value.
    if (!options.caFile.isEmpty())
        trust = {std::get<QByteArray>(std::move(serverCa)), tamrel::host::HttpBridge::Trust::GivenOnly};
    // Declared after application, hence destroyed before it, and alive until exec returns.
    HostApplication host(tamrel::host::SingleInstance::serverName(), nullptr, trust);
    try {
        const HostApplication::Start started = host.start([](HostApplication& running) -> QWidget* {
            tamrel::ui::AppRoot::Setup setup;
            setup.browserLink = true;
            return new tamrel::ui::AppRoot(running.commands(), running.events(), running.http(), std::move(setup));
        });
        if (started == HostApplication::Start::HandedOver)
            return 0;
    } catch (const tamrel::host::StartupError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    // For demonstrations without a display: save what the window shows once it has settled.
    if (const QString screenshot = qEnvironmentVariable("TAMREL_SCREENSHOT"); !screenshot.isEmpty()) {
        // The path is copied because screenshot goes out of scope before the timer fires inside
        // exec; host is taken by reference, as it outlives the event loop. The window is looked up
        // when the timer fires, and without one nothing is saved.
        QTimer::singleShot(2000, &application, [&host, screenshot] {
            if (QWidget* window = host.window())
                window->grab().save(screenshot);
        });
    }
    return QApplication::exec();
}
