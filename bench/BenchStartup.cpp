// Cold start to the first drawn screen: the application's root until its sign-in or unlock screen is painted,
// against an empty Qt window started the same way (a fresh process, shown, first paint, exit). Run inside
// tests/support/test-session.sh (a keyring and a display); prints the medians and their ratio.
//   bench_startup [RUNS]            the comparison
//   bench_startup --empty | --app   one start of that kind (used by the comparison)

#include "host/HostApplication.h"
#include "ui/shell/AppRoot.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Ends the process at the first paint of the widget `ready` picks, once the event loop has drawn it.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(std::function<bool(QObject*)> ready) : m_ready(std::move(ready)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_ready(watched))
            QMetaObject::invokeMethod(
                qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        return false;
    }

private:
    std::function<bool(QObject*)> m_ready;
};

int startEmpty(QApplication& application)
{
    QWidget window;
    window.resize(1100, 760);
    FirstPaint probe([&window](QObject* watched) { return watched == &window; });
    application.installEventFilter(&probe);
    window.show();
    return QApplication::exec();
}

int startApplication(QApplication& application, const QString& instance)
{
    using tamrel::ui::AppRoot;
    using tamrel::ui::Screen;
    tamrel::host::HostApplication host(instance);
    AppRoot* root = nullptr;
    FirstPaint probe([&root](QObject* watched) {
        return root && (root->screen() == Screen::SignIn || root->screen() == Screen::Unlock) &&
               watched == root->screenWidget();
    });
    application.installEventFilter(&probe);
    host.start([&root](tamrel::host::HostApplication& running) {
        root = new AppRoot(running.commands(), running.events(), running.http());
        return root;
    });
    return QApplication::exec();
}

double medianMs(const QString& program, const QString& mode, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        QProcess process;
        process.start(program, {mode});
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            std::fprintf(stderr, "%s failed\n", qPrintable(mode));
            return -1;
        }
        times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "--empty" || mode == "--app") {
        QApplication application(argc, argv);
        if (mode == "--empty")
            return startEmpty(application);
        QTemporaryDir runtime;
        return startApplication(application, runtime.filePath(QStringLiteral("instance")));
    }
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    const QString self = QCoreApplication::applicationFilePath();
    medianMs(self, QStringLiteral("--app"), 1); // warm the disk cache and the font cache alike
    const double empty = medianMs(self, QStringLiteral("--empty"), runs);
    const double app = medianMs(self, QStringLiteral("--app"), runs);
    std::printf("empty window: %.1f ms, sign-in screen: %.1f ms (median of %d), ratio %.2f\n", empty, app, runs,
                app / empty);
    return 0;
}
