/*
 * Builds the vault engine over the host's services and swaps the one visible screen as the
 * engine's status changes. The constructor shows the splash and launches start(), a coroutine that
 * waits for the engine, hands it to the context and only then attaches the lock handler, the
 * activity filter and, if asked for, the browser link. Status changes lead to chooseScreen(),
 * which gets its answer from the free function of that name and has makeScreen() build the widget.
 */
#include "ui/shell/AppRoot.h"

#include "bridge/DesktopHelloProvider.h"
#include "bridge/HostBridge.h"
#include "bridge/OfflineCopyAdapter.h"
#include "bridge/SecureStoreAdapter.h"
#include "browserlink/PairingStore.h"
#include "engine/VaultEngine.h"
#include "host/AppConfig.h"
#include "ui/auth/AuthLayout.h"
#include "ui/auth/SecondFactorScreen.h"
#include "ui/auth/SignInScreen.h"
#include "ui/auth/UnlockScreen.h"
#include "ui/browser/BrowserLinkHost.h"
#include "ui/context/Guarded.h"
#include "ui/context/Preferences.h"
#include "ui/context/RootContext.h"
#include "ui/onboarding/OnboardingScreen.h"
#include "ui/shell/ActivityFilter.h"
#include "ui/shell/SplashScreen.h"
#include "ui/shell/VaultShell.h"

#include <QLoggingCategory>
#include <QUuid>
#include <QVBoxLayout>

namespace tamrel::ui {
namespace {

Q_LOGGING_CATEGORY(lcRoot, "tamrel.ui")

} // namespace

// Initialisers run in the header's declaration order, so the bridge exists before the pairing
// store built on it. Members die in reverse: the context goes before the pairing store it points
// to, and the bridge goes last.
AppRoot::AppRoot(host::HostCommands& commands, host::HostEvents& events, host::HttpBridge& http, Setup setup,
                 QWidget* parent)
    : QWidget(parent), m_bridge(std::make_unique<bridge::HostBridge>(commands, events, http)),
      m_pairings(std::make_unique<browserlink::PairingStore>(*m_bridge)), m_serveBrowsers(setup.browserLink),
      m_context(std::make_unique<RootContext>(std::move(setup.dictionaries))), m_onboarded(Preferences::onboarded())
{
    m_context->setBrowserPairings(m_pairings.get());
    setObjectName(QStringLiteral("appRoot"));
    setAttribute(Qt::WA_StyledBackground);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_screenWidget = makeScreen(Screen::Splash);
    m_layout->addWidget(m_screenWidget);

    // Both connections precede start(), which already runs up to its first suspension inside this
    // constructor.
    connect(m_context.get(), &ScreenContext::statusChanged, this, &AppRoot::chooseScreen);
    connect(m_context.get(), &ScreenContext::dictionaryChanged, this, &AppRoot::sendTrayLabels);

    start(setup.origin.isEmpty() ? host::AppConfig::serverOrigin() : setup.origin);
}

AppRoot::~AppRoot()
{
    // The lock callback captures this, so it is cancelled before anything it reaches is gone.
    if (m_unsubscribeLock)
        m_unsubscribeLock();
    // Built with references to the root, the engine and the pairings, so it goes while all three
    // still stand.
    m_browserLink.reset();
    m_activity.reset();
    m_startingEngine.reset();
    // The screens refer to the context; they go before it does.
    delete m_screenWidget.data();
}

ScreenContext& AppRoot::context()
{
    return *m_context;
}

VaultShell* AppRoot::vaultShell() const
{
    return qobject_cast<VaultShell*>(m_screenWidget.data());
}

QCoro::Task<> AppRoot::start(QString origin)
{
    engine::EngineDependencies dependencies;
    dependencies.api = std::make_shared<engine::ApiClient>(origin, m_bridge->hostFetch());
    dependencies.store = std::make_shared<bridge::SecureStoreAdapter>(*m_bridge);
    dependencies.cache = std::make_shared<bridge::OfflineCopyAdapter>(*m_bridge, &Preferences::offlineCopy);
    dependencies.hello = std::make_shared<bridge::DesktopHelloProvider>(*m_bridge, origin);
    dependencies.apiOrigin = origin;
    dependencies.deviceName = engine::desktopDeviceLabel;
    dependencies.idleMs = engine::kIdleLockMs;
    m_startingEngine = std::make_unique<engine::VaultEngine>(std::move(dependencies));
    QCoro::Task<> starting = m_startingEngine->ready();
    const bool alive = co_await guarded(this, starting);
    // The root was destroyed during the wait: no member may be touched from here on.
    if (!alive)
        co_return;

    // From here the context owns the engine. The tray labels come after this because
    // sendTrayLabels() does nothing without an engine.
    m_context->setEngine(std::move(m_startingEngine));
    sendTrayLabels();
    m_unsubscribeLock = m_bridge->onLock([this] { onEngineLock(); });
    // Asks the context for the engine at each activity instead of keeping a pointer of its own.
    m_activity = std::make_unique<ActivityFilter>([this] {
        if (engine::VaultEngine* engine = m_context->engine())
            engine->touch();
    });
    if (m_serveBrowsers) {
        m_browserLink = std::make_unique<BrowserLinkHost>(*this, *m_context->engine(), *m_pairings);
        // Without it the application works on; only the browsers cannot reach it.
        if (const std::optional<QString> error = m_browserLink->start(qEnvironmentVariable("XDG_RUNTIME_DIR"))) {
            qCWarning(lcRoot) << "browsers cannot reach the application:" << *error;
            // Makes browserLink() return null, as when no link was asked for; started() is still
            // emitted.
            m_browserLink.reset();
        }
    }
    Q_EMIT started();
}

void AppRoot::onEngineLock()
{
    if (engine::VaultEngine* vault = m_context->engine())
        vault->lock();
}

void AppRoot::sendTrayLabels()
{
    if (!m_context->engine())
        return;
    const Dictionary& texts = m_context->dictionary();
    // Fire and forget: the bridge swallows every failure of the labels.
    m_bridge->setTrayLabels(texts.text(QStringLiteral("trayOpen")), texts.text(QStringLiteral("lockNow")),
                            texts.text(QStringLiteral("trayQuit")));
}

void AppRoot::chooseScreen()
{
    const std::optional<engine::EngineStatus> status =
        m_context->hasStatus() ? std::optional(m_context->status()) : std::nullopt;
    // The qualifier is needed: inside the class the plain name means the member function.
    const Screen next = ui::chooseScreen(m_context->engine() != nullptr, status, m_onboarded);
    // An unchanged choice keeps the widget and its state, for example when only the offline flag
    // changes while unlocked. A null pointer means the widget was deleted elsewhere, so it is
    // rebuilt even for the same screen.
    if (m_screenWidget && next == m_screen)
        return;
    m_screen = next;
    QWidget* previous = m_screenWidget;
    m_screenWidget = makeScreen(next);
    if (previous) {
        // The layout hands back the item that held the old screen; it is ours to delete.
        delete m_layout->replaceWidget(previous, m_screenWidget);
        // Deletion waits for the event loop, and until then the old screen, still a child here,
        // would stay visible.
        previous->hide();
        // Later, not now: the status may come from inside the old screen's own handler.
        previous->deleteLater();
    } else {
        m_layout->addWidget(m_screenWidget);
    }
    m_screenWidget->show();
    Q_EMIT screenChanged(next);
}

void AppRoot::finishOnboarding()
{
    // Set before chooseScreen() runs: while unlocked, this flag is what turns the choice from
    // Onboarding into VaultFrame.
    m_onboarded = true;
    // A store that refuses the write changes nothing here: the flag holds for this window either way, and
    // the next start simply greets the user again.
    Preferences::setOnboarded();
    chooseScreen();
}

QWidget* AppRoot::makeScreen(Screen screen)
{
    RootContext& context = *m_context;
    switch (screen) {
    case Screen::Splash:
        return new SplashScreen(context, this);
    case Screen::Onboarding: {
        auto* onboarding = new OnboardingScreen(context, this);
        connect(onboarding, &OnboardingScreen::finished, this, &AppRoot::finishOnboarding);
        return onboarding;
    }
    case Screen::VaultFrame:
        return new VaultShell(context, *m_bridge, this);
    case Screen::SignIn: {
        // Reading the status is valid here because SignIn is chosen only when a status exists.
        const bool notice = context.status().notice == engine::StatusNotice::SignedOut;
        return new AuthLayout(context, new SignInScreen(context, notice), this);
    }
    case Screen::SecondFactor:
        return new AuthLayout(context, new SecondFactorScreen(context), this);
    case Screen::Unlock:
        return new AuthLayout(context, new UnlockScreen(context), this);
    }
    return new SplashScreen(context, this);
}

} // namespace tamrel::ui

#include "moc_AppRoot.cpp"
