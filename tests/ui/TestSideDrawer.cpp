// The side drawer: modal at the end side, focus moved in and given back, closed by Escape, the overlay and
// the close button; its width rule; in both directions.

#include "ui/context/PreferenceStore.h"
#include "ui/context/RootContext.h"
#include "ui/shell/SideDrawer.h"

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace tamrel::ui;

class TestSideDrawer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

    static Pane viewPane()
    {
        Pane pane;
        pane.kind = Pane::Kind::View;
        pane.id = QStringLiteral("item-1");
        return pane;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path()));
        qputenv("TAMREL_REDUCED_MOTION", "1");
    }

    void focusEscapeOverlayAndClose_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("panelWidth");
        QTest::addColumn<bool>("panelAtLeft");
        QTest::newRow("ar wide") << "ar" << 1100 << 512 << true;
        QTest::newRow("en wide") << "en" << 1100 << 512 << false;
        QTest::newRow("ar narrow") << "ar" << 600 << 600 << true;
        QTest::newRow("en narrow") << "en" << 380 << 380 << false;
    }

    void focusEscapeOverlayAndClose()
    {
        QFETCH(QString, language);
        QFETCH(int, windowWidth);
        QFETCH(int, panelWidth);
        QFETCH(bool, panelAtLeft);
        PreferenceStore::setValue(QStringLiteral("tamrel.language"), language);
        RootContext context(DictionaryFiles::embedded());

        QWidget window;
        window.resize(windowWidth, 700);
        auto* before = new QLineEdit(&window);
        auto* after = new QLineEdit(&window);
        auto* column = new QVBoxLayout(&window);
        column->addWidget(before);
        column->addWidget(after);
        auto* drawer = new SideDrawer(context, &window);
        connect(drawer, &SideDrawer::closeRequested, drawer, &SideDrawer::close);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Xvfb has no window manager to activate the window; focus needs an active one.
        QApplication::setActiveWindow(&window);
        before->setFocus();
        QTRY_VERIFY(before->hasFocus());

        drawer->show(viewPane(), QStringLiteral("Bank"));
        QVERIFY(drawer->isOpen());
        QCOMPARE(drawer->geometry(), window.rect());
        QCOMPARE(drawer->panel()->width(), panelWidth);
        QCOMPARE(drawer->panel()->height(), window.height());
        // The end side: the left in right-to-left, the right in left-to-right.
        if (panelWidth < windowWidth) {
            QCOMPARE(drawer->panel()->x() == 0, panelAtLeft);
            QCOMPARE(drawer->panel()->geometry().right() == window.width() - 1, !panelAtLeft);
        }
        QCOMPARE(drawer->panel()->accessibleName(), QStringLiteral("Bank"));
        QTRY_VERIFY(drawer->panel()->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(drawer->closeButton()->accessibleName(), context.dictionary().text(QStringLiteral("close")));

        // Modal: focus that leaves the panel comes back into it.
        after->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(drawer->panel()->isAncestorOf(QApplication::focusWidget()));

        // Escape closes it and gives focus back to where it was.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!drawer->isOpen());
        QVERIFY(!drawer->isVisible());
        QTRY_VERIFY(before->hasFocus());

        // A press inside the panel keeps it open; one on the overlay closes it.
        drawer->show(viewPane(), QStringLiteral("Bank"));
        QTest::mouseClick(drawer, Qt::LeftButton, {}, drawer->panel()->geometry().center());
        QVERIFY(drawer->isOpen());
        const QPoint overlay = panelAtLeft ? QPoint(window.width() - 5, 10) : QPoint(5, 10);
        if (panelWidth < windowWidth) {
            QTest::mouseClick(drawer, Qt::LeftButton, {}, overlay);
            QVERIFY(!drawer->isOpen());
            drawer->show(viewPane(), QStringLiteral("Bank"));
        }

        // The close button.
        QTest::mouseClick(drawer->closeButton(), Qt::LeftButton);
        QVERIFY(!drawer->isOpen());
        QTRY_VERIFY(before->hasFocus());
    }
};

QTEST_MAIN(TestSideDrawer)
#include "TestSideDrawer.moc"
