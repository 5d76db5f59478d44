// The interface's pictograms: every icon the screens name and every avatar symbol is compiled in, icons are
// drawn in the colour asked for, and the mirrored form is the exact left-right flip.

#include "ui/theme/Icons.h"
#include "ui/theme/ItemColors.h"
#include "ui/vault/BrandTable.h"
#include "ui/vault/SymbolSet.h"

#include <QImage>
#include <QPixmap>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tamrel::ui;

namespace {

// Side of the square each test draws into, so images can be compared pixel for pixel; the star's
// sample point and the minimum ink in the colour test are derived from it.
constexpr int renderSize = 48;

// Converts to ARGB32, which holds colour not multiplied by alpha, so pixels can be read directly
// and images from different icons share one format when compared.
QImage render(const QIcon& icon, QIcon::Mode mode = QIcon::Normal)
{
    return icon.pixmap(QSize(renderSize, renderSize), mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Counts pixels with alpha of exactly 255. Antialiased edges and anything drawn faded do not
// count, and an image without pixels gives 0.
int opaquePixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) == 255 ? 1 : 0;
    }
    return count;
}

} // namespace

class TestIcons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Order matters as well as content: groups and names are compared position by position, so
    // moving a name within its group fails too.
    void symbolSetIsTheSharedList()
    {
        // The names other clients store after "lc:", group by group.
        const QList<QPair<QString, QString>> expected = {
            {u"places"_s, u"Landmark Building2 Building Store House Hotel Hospital School Factory Warehouse Church"_s},
            {u"office"_s, u"Briefcase FileText Folder Mail Mailbox Calendar Calculator ClipboardList Presentation "
                          u"Paperclip Printer Newspaper Handshake Scale ChartLine IdCard"_s},
            {u"money"_s,
             u"CreditCard Wallet Banknote PiggyBank Coins Receipt ShoppingCart ShoppingBag Bitcoin Ticket"_s},
            {u"devices"_s, u"Smartphone Phone Laptop Monitor Tablet Router Wifi Server Database Cloud Tv Watch "
                           u"Headphones Camera Gamepad2 Code"_s},
            {u"life"_s, u"Car Plane Train Bus Truck Ship Bike Fuel HeartPulse Stethoscope Pill Dumbbell Utensils "
                        u"Coffee Gift GraduationCap BookOpen Music Film Globe MessageCircle Wrench Hammer Scissors"_s},
            {u"security"_s, u"Key Lock Shield User Users Baby Star Heart Crown Trophy"_s},
        };
        const QList<SymbolGroup>& groups = symbolGroups();
        // Must come before the loop: a failed comparison leaves the test here, so expected[i] is
        // not read past its end.
        QCOMPARE(groups.size(), expected.size());
        qsizetype total = 0;
        for (qsizetype i = 0; i < groups.size(); ++i) {
            QCOMPARE(groups[i].id, expected[i].first);
            QCOMPARE(groups[i].names, expected[i].second.split(u' '));
            total += groups[i].names.size();
        }
        // The groups hold 11, 16, 10, 16, 24 and 10 names, which make 87.
        QCOMPARE(total, 87);
    }

    void everySymbolHasAnIcon()
    {
        for (const SymbolGroup& group : symbolGroups()) {
            for (const QString& name : group.names) {
                // Takes two steps: the stored name becomes an icon name, "GraduationCap" to
                // "graduation-cap", and that name selects the drawing.
                const QIcon symbol = icon(symbolIconName(name), Qt::white);
                QVERIFY2(!symbol.isNull(), qPrintable(name));
                // An icon can be non-null and still draw nothing, so at least one solid pixel is
                // required.
                QVERIFY2(opaquePixels(render(symbol)) > 0, qPrintable(name));
            }
        }
    }

    void isSymbol_data()
    {
        // An empty iconName marks a row whose name must be refused; isSymbol() derives both of its
        // expectations from that.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("iconName");

        QTest::newRow("one word") << u"Landmark"_s << u"landmark"_s;
        QTest::newRow("two words") << u"GraduationCap"_s << u"graduation-cap"_s;
        QTest::newRow("trailing digit") << u"Building2"_s << u"building-2"_s;
        QTest::newRow("short capitalised") << u"Tv"_s << u"tv"_s;
        // Names match by exact case and spelling: the lower-case form, the hyphenated icon name
        // and a trailing blank are all refused.
        QTest::newRow("lower case") << u"building2"_s << QString();
        QTest::newRow("the icon file name") << u"building-2"_s << QString();
        QTest::newRow("an icon outside the set") << u"Skull"_s << QString();
        QTest::newRow("with a blank") << u"Key "_s << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void isSymbol()
    {
        QFETCH(QString, name);
        QFETCH(QString, iconName);
        // The qualification is needed because a plain isSymbol in this slot would find the slot
        // itself.
        QCOMPARE(tamrel::ui::isSymbol(name), !iconName.isEmpty());
        QCOMPARE(symbolIconName(name), iconName);
    }

    void interfaceIconsExist()
    {
        // vault, key, people, gear, lock, exit, sun, moon, globe, search, plus, star, check, arrows, close
        const QStringList names = u"vault key users settings lock log-out sun moon globe search plus star check "
                                  u"arrow-left arrow-right chevron-left chevron-right chevron-down x"_s.split(u' ');
        for (const QString& name : names)
            QVERIFY2(!icon(name, Qt::black).isNull(), qPrintable(name));
        QVERIFY(icon(u"no-such-icon"_s, Qt::black).isNull());
        // A name that climbs to another directory gives a null icon, just as an unknown or empty
        // name does.
        QVERIFY(icon(u"../brands/brands"_s, Qt::black).isNull());
        QVERIFY(icon(QString(), Qt::black).isNull());
    }

    void drawsInTheRequestedColour_data()
    {
        QTest::addColumn<QIcon>("source");
        QTest::addColumn<QColor>("color");

        // Three different channel values, so swapped red and blue would show up as another colour.
        const QColor navy(0x12, 0x34, 0x56);
        QTest::newRow("stroked icon, dark") << icon(u"lock"_s, navy) << navy;
        QTest::newRow("stroked icon, white") << icon(u"lock"_s, Qt::white) << QColor(Qt::white);
        const Brand* paypal = BrandTable::shared().brandBySlug(u"paypal"_s);
        // Ends the data function before the pointer is read if the table has no such brand.
        QVERIFY(paypal);
        QTest::newRow("brand mark, white") << pathIcon(paypal->path, Qt::white) << QColor(Qt::white);
        QTest::newRow("brand mark, brand colour") << pathIcon(paypal->path, paypal->color()) << paypal->color();
    }

    void drawsInTheRequestedColour()
    {
        QFETCH(QIcon, source);
        QFETCH(QColor, color);
        const QImage image = render(source);
        QCOMPARE(image.size(), QSize(renderSize, renderSize));
        // At least 49 of the 2304 pixels must be solid; without this the loop below could pass on
        // an empty image.
        QVERIFY(opaquePixels(image) > renderSize); // a drawing, not a stray dot
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                // Partly transparent edge pixels are skipped because their colour can be rounded
                // when stored with alpha multiplied in. name() gives "#rrggbb", so the comparison
                // leaves alpha out.
                if (qAlpha(pixel) == 255)
                    QCOMPARE(QColor(pixel).name(), color.name());
            }
        }
        QVERIFY(opaquePixels(render(source, QIcon::Disabled)) == 0); // disabled reads faded
    }

    void favouriteStarIsFilled()
    {
        const QColor amber = favoriteStarColor();
        const QImage image = render(makeIcon(IconName::Star, amber));
        // Samples (24, 26), just below the middle. A star drawn only as an outline would be
        // transparent there.
        const QRgb centre = image.pixel(renderSize / 2, renderSize / 2 + 2);
        QCOMPARE(qAlpha(centre), 255);
        QCOMPARE(QColor(centre).name(), amber.name());
    }

    void mirroredIsTheExactFlip()
    {
        const QImage plain = render(icon(u"log-out"_s, Qt::black));
        const QImage mirrored = render(mirroredIcon(u"log-out"_s, Qt::black));
        // Without this a symmetrical drawing, or one that was never flipped, could satisfy the
        // next comparison unnoticed.
        QVERIFY(plain != mirrored); // the arrow points one way
        QCOMPARE(mirrored, plain.mirrored(true, false));
        // directionalIcon must choose between the same two drawings by layout direction: mirrored
        // for right-to-left, plain for left-to-right.
        QCOMPARE(render(directionalIcon(u"log-out"_s, Qt::black, Qt::RightToLeft)), mirrored);
        QCOMPARE(render(directionalIcon(u"log-out"_s, Qt::black, Qt::LeftToRight)), plain);
    }
};

// Supplies main() with the application object that must exist before a QPixmap is created.
QTEST_MAIN(TestIcons)
#include "TestIcons.moc"
