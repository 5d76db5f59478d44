// The side drawer: modal at the end side, focus moved in and given back, closed by Escape, the overlay and
// the close button; its width rule; in both directions.

#include "ui/context/PreferenceStore.h"
#include "ui/context/RootContext.h"
#include "ui/shell/SideDrawer.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/StyleSheet.h"

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace tamrel::ui;

class TestSideDrawer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

    // The drawer tests need some pane to open, not a particular one, so both tests share this.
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
        // Set before a drawer exists. The checks below read geometry and visibility right after
        // show() and Escape, without waiting for a movement to finish.
        qputenv("TAMREL_REDUCED_MOTION", "1");
    }

    void focusEscapeOverlayAndClose_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("panelWidth");
        QTest::addColumn<bool>("panelAtLeft");
        // The width is not simply the smaller of 512 and the window: at 1100 the panel takes 512,
        // but at 600, where 512 would still fit, it fills the window.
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
        // Built after the language is stored, so it starts with the row's language in place.
        // Declared before the window, it is also destroyed after the drawer that uses it.
        RootContext context(DictionaryFiles::embedded());

        QWidget window;
        window.resize(windowWidth, 700);
        auto* before = new QLineEdit(&window);
        auto* after = new QLineEdit(&window);
        auto* column = new QVBoxLayout(&window);
        column->addWidget(before);
        column->addWidget(after);
        // Not added to the layout: the drawer lies over the two fields instead of taking a place
        // beside them.
        auto* drawer = new SideDrawer(context, &window);
        // Plays the part of the owner: the drawer asks to be closed through the signal, and this
        // connection carries it out.
        connect(drawer, &SideDrawer::closeRequested, drawer, &SideDrawer::close);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Xvfb has no window manager to activate the window; focus needs an active one.
        QApplication::setActiveWindow(&window);
        // Gives the drawer a known place to return focus to; the checks after closing look for
        // this field.
        before->setFocus();
        QTRY_VERIFY(before->hasFocus());

        drawer->show(viewPane(), QStringLiteral("Bank"));
        QVERIFY(drawer->isOpen());
        // The drawer itself spans the window, and the overlay is the part of it that the panel
        // leaves free.
        QCOMPARE(drawer->geometry(), window.rect());
        QCOMPARE(drawer->panel()->width(), panelWidth);
        QCOMPARE(drawer->panel()->height(), window.height());
        // The end side: the left in right-to-left, the right in left-to-right.
        if (panelWidth < windowWidth) {
            // Comparing two conditions checks both directions at once: Arabic must touch x 0 and
            // miss the right edge, English the reverse. QRect::right() is the last column inside,
            // 1099 for a width of 1100. A panel as wide as the window touches both edges, so it is
            // left out.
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
        // The event goes straight to the drawer, not to the child under the point, so the drawer
        // has to tell panel from overlay by position.
        QTest::mouseClick(drawer, Qt::LeftButton, {}, drawer->panel()->geometry().center());
        QVERIFY(drawer->isOpen());
        // Five pixels in from the side opposite the panel. In Arabic at 1100 that is x 1095, while
        // the panel covers 0 to 511.
        const QPoint overlay = panelAtLeft ? QPoint(window.width() - 5, 10) : QPoint(5, 10);
        // A full-width panel leaves no overlay to press. Those rows keep the drawer open for the
        // close button below; the wide rows have to open it again.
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

    // A pane taller than the window scrolls with its bar at the drawer's end edge, while its fields keep the
    // drawer's margin: they end where the close button ends, clear of the bar.
    void scrollBarStandsAtTheEdge_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QSize>("window");
        QTest::newRow("ar wide") << "ar" << QSize(1100, 760);
        QTest::newRow("en wide") << "en" << QSize(1100, 760);
        QTest::newRow("ar narrow") << "ar" << QSize(380, 560);
        QTest::newRow("en narrow") << "en" << QSize(380, 560);
    }

    void scrollBarStandsAtTheEdge()
    {
        QFETCH(QString, language);
        QFETCH(QSize, window);
        PreferenceStore::setValue(QStringLiteral("tamrel.language"), language);
        RootContext context(DictionaryFiles::embedded());
        const QString sheet = qApp->styleSheet();
        // The sheet applies to the whole application, so the earlier one is kept for putting back.
        qApp->setStyleSheet(applicationStyleSheet(false, remPixels(1)));

        QWidget frame;
        frame.resize(window);
        auto* drawer = new SideDrawer(context, &frame);
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("paneScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* fields = new QWidget;
        auto* column = new QVBoxLayout(fields);
        // Without margins of its own, the form's field edges show the margin the drawer gives.
        column->setContentsMargins(0, 0, 0, 0);
        QList<QLineEdit*> inputs;
        // Enough fields to overflow the taller window of 760; the wait for a visible scroll bar
        // below confirms it.
        for (int i = 0; i < 30; ++i)
            inputs.append(new QLineEdit(fields));
        for (QLineEdit* input : std::as_const(inputs))
            column->addWidget(input);
        scroll->setWidget(fields);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        drawer->show(viewPane(), QStringLiteral("Bank"), scroll);
        QTRY_VERIFY(scroll->verticalScrollBar()->isVisible());
        // The bar takes width from the viewport, so pending layout work has to finish before
        // positions are read.
        QApplication::processEvents();

        QWidget* panel = drawer->panel();
        const QScrollBar* bar = scroll->verticalScrollBar();
        // The three rectangles are mapped into the panel's coordinates, which makes their edges
        // comparable.
        const QRect barRect(bar->mapTo(panel, QPoint(0, 0)), bar->size());
        const QRect field(inputs.first()->mapTo(panel, QPoint(0, 0)), inputs.first()->size());
        const QRect close(drawer->closeButton()->mapTo(panel, QPoint(0, 0)), drawer->closeButton()->size());
        // A failed comparison returns from the function at once, so the sheet goes back first. The
        // rectangles are already copies and do not move with it.
        qApp->setStyleSheet(sheet);
        if (language == QLatin1String("ar")) {
            QCOMPARE(barRect.left(), 0);
            QCOMPARE(field.left(), close.left());
            // With a bar covering columns 0 to 9, the field would have to start at 18 or later: 18
            // - 9 = 9, which is more than 8.
            QVERIFY2(field.left() - barRect.right() > 8, "fields touch the scroll bar");
        } else {
            QCOMPARE(barRect.right(), panel->width() - 1);
            // The mirror of the Arabic case: right edges are compared, and the gap is measured
            // from the field to the bar.
            QCOMPARE(field.right(), close.right());
            QVERIFY2(barRect.left() - field.right() > 8, "fields touch the scroll bar");
        }
    }
};

QTEST_MAIN(TestSideDrawer)
#include "TestSideDrawer.moc"
