// The application's root at a large vault, one fresh process per step, for scripts/bench --app. Run inside a
// private session (a keyring and a display), the master password on standard input:
//   bench_app_vault sign-in ORIGIN CA_PEM EMAIL   signs in once (and skips the greeting), so that the next
//                                                  start of this HOME opens the unlock screen
//   bench_app_vault unlock ORIGIN CA_PEM          start → unlock screen; a wrong password first (the key
//                                                  derivation's own time), then the right one: Return → the
//                                                  first rows → a settled, idle list; then one search
//                                                  keystroke and a programmatic scroll through the list
//   bench_app_vault kdf ORIGIN CA_PEM             start → unlock screen → a wrong password, then stops: the
//                                                  floor of the unlock's memory and CPU, without the vault
// Prints one "name milliseconds" line per figure; the caller takes CPU and peak memory of the whole process.

#include "host/CacheFile.h"
#include "host/HelloCommands.h"
#include "host/HostCommands.h"
#include "host/HostEvents.h"
#include "host/HttpBridge.h"
#include "host/SecureStoreCommands.h"
#include "ui/shell/AppRoot.h"
#include "ui/vault/ItemList.h"
#include "ui/vault/ItemListModel.h"
#include "ui/vault/ItemListView.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using tamrel::ui::AppRoot;
using tamrel::ui::Screen;

namespace {

template <typename T> T* find(const AppRoot& root, const char* name)
{
    return root.screenWidget() ? root.screenWidget()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

// Runs the event loop until `done` holds (checked every 2 ms, sleeping in between) or 120 s pass.
bool waitFor(const std::function<bool()>& done)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop, &done] {
        if (done())
            loop.exit(0);
    });
    QTimer::singleShot(120000, &loop, [&loop] { loop.exit(1); });
    if (qEnvironmentVariableIsSet("BENCH_TRACE"))
        std::fprintf(stderr, "waiting\n");
    poll.start(2);
    return loop.exec() == 0;
}

// Runs the event loop until the main thread has had nothing to do for `quietMs`; answers when it last
// worked, as milliseconds of `clock`. A stretch between waking and sleeping again of more than 8 ms is work
// (a text cursor's blink is not); gives up after 60 s.
qint64 waitForQuiet(const QElapsedTimer& clock, qint64 quietMs)
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    qint64 lastBusy = clock.elapsed();
    qint64 awake = lastBusy;
    QEventLoop loop;
    const QMetaObject::Connection woke =
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { awake = clock.elapsed(); });
    const QMetaObject::Connection sleeping = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] {
        const qint64 now = clock.elapsed();
        if (now - awake > 8)
            lastBusy = now;
    });
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (clock.elapsed() - lastBusy >= quietMs || clock.elapsed() > 60000)
            loop.quit();
    });
    check.start(50);
    loop.exec();
    QObject::disconnect(woke);
    QObject::disconnect(sleeping);
    return lastBusy;
}

void pressReturn(QWidget* widget)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

void report(const char* name, double ms)
{
    std::printf("%s %.1f\n", name, ms);
    std::fflush(stdout);
}

tamrel::ui::ItemList* vaultList(const AppRoot& root)
{
    return root.screenWidget() ? root.screenWidget()->findChild<tamrel::ui::ItemList*>() : nullptr;
}

int listRows(const AppRoot& root)
{
    tamrel::ui::ItemList* list = vaultList(root);
    return list ? list->model()->rowCount() : 0;
}

int signIn(AppRoot& root, const QString& email, const QString& password)
{
    if (!waitFor([&root] { return root.screen() == Screen::SignIn && find<QLineEdit>(root, "email"); }))
        return 1;
    find<QLineEdit>(root, "email")->setText(email);
    find<QLineEdit>(root, "master")->setText(password);
    pressReturn(find<QLineEdit>(root, "master"));
    if (!waitFor([&root] { return root.screen() == Screen::Onboarding || root.screen() == Screen::VaultFrame; }))
        return 1;
    if (root.screen() == Screen::Onboarding)
        find<QPushButton>(root, "skip")->click();
    return waitFor([&root] { return listRows(root) > 0; }) ? 0 : 1;
}

// Scrolls the page around the list one step per frame and times each step's synchronous repaint of the
// window (layout, the list's delegates, the backing store); answers the median and the slowest.
std::pair<double, double> scrollFrames(AppRoot& root, int frames)
{
    QScrollArea* area = nullptr;
    for (QWidget* up = vaultList(root); up && !area; up = up->parentWidget())
        area = qobject_cast<QScrollArea*>(up);
    if (!area)
        return {-1, -1};
    QScrollBar* bar = area->verticalScrollBar();
    const int step = std::max(1, (bar->maximum() - bar->minimum()) / frames);
    std::vector<double> times;
    QElapsedTimer clock;
    for (int frame = 0; frame < frames; ++frame) {
        clock.start();
        bar->setValue(bar->minimum() + frame * step);
        root.window()->repaint();
        times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

int unlock(AppRoot& root, const QString& password, const QElapsedTimer& sinceStart, bool wrongOnly)
{
    if (!waitFor([&root] { return root.screen() == Screen::Unlock && find<QLineEdit>(root, "master"); }))
        return 1;
    report("start-to-unlock-screen", double(sinceStart.elapsed()));

    // The wrong password stops right after the key derivation: its own cost on this machine.
    QElapsedTimer clock;
    find<QLineEdit>(root, "master")->setText(QStringLiteral("wrong-") + password);
    clock.start();
    pressReturn(find<QLineEdit>(root, "master"));
    if (!waitFor([&root] { return find<QLabel>(root, "alert") && find<QLabel>(root, "alert")->isVisible(); }))
        return 1;
    report("kdf-wrong-password", double(clock.elapsed()));
    if (wrongOnly)
        return 0;
    // The form takes the next password once the failed attempt has finished and the field holds text.
    find<QLineEdit>(root, "master")->setText(password);
    if (!waitFor(
            [&root] { return find<QPushButton>(root, "submit") && find<QPushButton>(root, "submit")->isEnabled(); }))
        return 1;
    if (find<QLineEdit>(root, "master")->text() != password)
        find<QLineEdit>(root, "master")->setText(password);
    clock.start();
    pressReturn(find<QLineEdit>(root, "master"));
    if (!waitFor([&root] { return root.screen() == Screen::VaultFrame; }))
        return 1;
    report("return-to-vault-frame", double(clock.elapsed()));
    if (!waitFor([&root] { return listRows(root) > 0; }))
        return 1;
    report("return-to-first-rows", double(clock.elapsed()));
    report("return-to-idle", double(waitForQuiet(clock, 1000)));
    report("rows-shown", listRows(root));

    QLineEdit* search = find<QLineEdit>(root, "search");
    if (!search)
        return 1;
    // Typed one character at a time, then taken back: each step is one keystroke's whole work on the loop.
    const QString typed = QStringLiteral("account 12");
    std::vector<double> keystrokes;
    for (int round = 0; round < 3; ++round) {
        for (qsizetype length = 1; length <= typed.size(); ++length) {
            clock.start();
            search->setText(typed.left(length));
            QCoreApplication::processEvents();
            keystrokes.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        }
        search->clear();
        QCoreApplication::processEvents();
    }
    std::sort(keystrokes.begin(), keystrokes.end());
    report("search-keystroke", keystrokes[keystrokes.size() / 2]);
    report("search-keystroke-slowest", keystrokes.back());

    const auto [median, slowest] = scrollFrames(root, 200);
    report("scroll-frame-median", median);
    report("scroll-frame-slowest", slowest);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_app_vault sign-in ORIGIN CA_PEM EMAIL | unlock|kdf ORIGIN CA_PEM\n");
        return 2;
    }
    const QByteArray mode(argv[1]);
    QApplication application(argc, argv);
    const QString origin = QString::fromLocal8Bit(argv[2]);
    QFile caFile(QString::fromLocal8Bit(argv[3]));
    if (!caFile.open(QIODevice::ReadOnly))
        return 2;
    QTextStream input(stdin);
    const QString password = input.readLine();

    tamrel::host::HostCommands commands;
    tamrel::host::HostEvents events;
    tamrel::host::HttpBridge http(origin, caFile.readAll());
    tamrel::host::SecureStoreCommands store;
    tamrel::host::CacheFile cache;
    store.registerCommands(commands);
    cache.registerCommands(commands);
    tamrel::host::HelloCommands::registerCommands(commands);

    AppRoot root(commands, events, http, AppRoot::Setup{origin, tamrel::ui::DictionaryFiles::embedded()});
    root.resize(1100, 760);
    root.show();
    if (mode == "sign-in" && argc >= 5)
        return signIn(root, QString::fromLocal8Bit(argv[4]), password);
    if (mode == "unlock" || mode == "kdf")
        return unlock(root, password, sinceStart, mode == "kdf");
    return 2;
}
