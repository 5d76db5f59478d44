// The application under Xvfb: the splash screen in both directions, and the real executable starting as a
// single instance.

#include "app/SplashView.h"
#include "host/HostApplication.h"
#include "ui/bridge/PreferenceStore.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using tamrel::host::HostApplication;
using tamrel::ui::PreferenceStore;
using tamrel::ui::SplashView;

namespace {

QStringList labelTexts(const QWidget& widget)
{
    QStringList texts;
    for (const QLabel* label : widget.findChildren<QLabel*>())
        texts.append(label->text());
    return texts;
}

} // namespace

class TestAppStart : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
    }

    void splashInEachLanguage_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<QString>("loading");
        QTest::addColumn<QString>("company");
        QTest::newRow("ar") << "ar" << Qt::RightToLeft << "جارٍ التحميل…"
                            << "من مورفان";
        QTest::newRow("ar-IQ") << "ar-IQ" << Qt::RightToLeft << "جارٍ التحميل…"
                               << "من مورفان";
        QTest::newRow("AR-SA") << "AR-SA" << Qt::RightToLeft << "جارٍ التحميل…"
                               << "من مورفان";
        QTest::newRow("en-GB") << "en-GB" << Qt::LeftToRight << "Loading…"
                               << "by Morvane";
        QTest::newRow("fr") << "fr" << Qt::LeftToRight << "Loading…"
                            << "by Morvane";
    }

    void splashInEachLanguage()
    {
        QFETCH(QString, tag);
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(QString, loading);
        QFETCH(QString, company);
        SplashView splash(tag);
        splash.resize(1100, 760);
        splash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        QCOMPARE(splash.layoutDirection(), direction);
        const QStringList texts = labelTexts(splash);
        QVERIFY(texts.contains(QStringLiteral("Tamrel")));
        QVERIFY(texts.contains(loading));
        QVERIFY(texts.contains(company));
        // The logo block sits above the loading text, both centred.
        const auto* status = splash.findChild<QLabel*>(QStringLiteral("loading"));
        QVERIFY(status);
        QVERIFY(qAbs(status->geometry().center().x() - splash.width() / 2) < 20);
        QVERIFY(qAbs(status->geometry().center().y() - splash.height() / 2) < 80);
    }

    void languagePreferenceWins()
    {
        PreferenceStore::setValue(QStringLiteral("tamrel.language"), QStringLiteral("en"));
        QCOMPARE(SplashView::effectiveLanguageTag(), QStringLiteral("en"));
        QVERIFY(!SplashView().isArabic());
        PreferenceStore::setValue(QStringLiteral("tamrel.language"), QStringLiteral("ar"));
        QVERIFY(SplashView().isArabic());
        // Anything else follows the system.
        PreferenceStore::setValue(QStringLiteral("tamrel.language"), QStringLiteral("de"));
        QCOMPARE(SplashView::effectiveLanguageTag().isEmpty(), false);
        QVERIFY(SplashView::effectiveLanguageTag() != QStringLiteral("de"));
    }

    void windowShowsTheSplash()
    {
        HostApplication host(m_home.filePath(QStringLiteral("instance")));
        QCOMPARE(host.start([](HostApplication&) { return new SplashView(QStringLiteral("ar")); }),
                 HostApplication::Start::Running);
        QVERIFY(QTest::qWaitForWindowExposed(host.window()));
        QVERIFY(qobject_cast<SplashView*>(host.window()->centralWidget()));
    }

    void executableStartsOnceAndHandsOver()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString runtime = m_home.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(runtime));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        const QString socket = QStringLiteral("%1/com.tamrel.desktop-%2").arg(runtime).arg(::getuid());

        QProcess first;
        first.setProcessEnvironment(environment);
        first.start(QStringLiteral(TAMREL_EXECUTABLE));
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 20000);
        QCOMPARE(first.state(), QProcess::Running);

        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(TAMREL_EXECUTABLE));
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        first.terminate();
        QVERIFY(first.waitForFinished(10000));
    }
};

QTEST_MAIN(TestAppStart)
#include "TestAppStart.moc"
