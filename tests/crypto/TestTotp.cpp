/*
 * Checks one-time codes against the published RFC 6238 SHA-1 vectors, then checks how a stored
 * secret field is read and how the remaining seconds are counted. Each vector is used three ways:
 * the code is computed from raw key bytes, matched back to its time step, and computed again from
 * the parsed Base32 and URI forms of the same key. The parsing table covers defaults, explicit
 * settings and refused input. The countdown test uses times on both sides of a period boundary.
 */
#include "crypto/Totp.h"

#include <QTest>

using namespace tamrel;
using namespace Qt::Literals::StringLiterals;

namespace {

// The RFC 6238 SHA-1 test key, "12345678901234567890", in Base32.
const QString kRfcSecret = u"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"_s;

} // namespace

class TestTotp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void followsRfc6238_data()
    {
        QTest::addColumn<qint64>("time");
        QTest::addColumn<QString>("code");
        // RFC 6238, appendix B, SHA-1 rows.
        QTest::newRow("59") << qint64(59) << u"94287082"_s;
        QTest::newRow("1111111109") << qint64(1111111109) << u"07081804"_s;
        QTest::newRow("1111111111") << qint64(1111111111) << u"14050471"_s;
        QTest::newRow("1234567890") << qint64(1234567890) << u"89005924"_s;
        QTest::newRow("2000000000") << qint64(2000000000) << u"69279037"_s;
        QTest::newRow("20000000000") << qint64(20000000000) << u"65353130"_s;
    }

    void followsRfc6238()
    {
        QFETCH(qint64, time);
        QFETCH(QString, code);
        const QByteArray secret("12345678901234567890");
        QCOMPARE(crypto::totp::code(secret, time, 8), code);
        // A six-digit code is the last six digits of the eight-digit one, since both are
        // remainders of the same number. For time 59 the step is 59 / 30 = 1; asked at 89, in step
        // 2, the code still matches and its own step 1 is returned.
        QCOMPARE(crypto::totp::matchingStep(secret, code.right(6), time + 30), time / 30);
        // Two steps late is too late: at 59 + 60 = 119 the current step is 3, and the code of step
        // 1 no longer matches.
        QCOMPARE(crypto::totp::matchingStep(secret, code.right(6), time + 60), std::nullopt);

        // The same codes through the forms a stored secret field takes.
        const std::optional<crypto::totp::Parameters> plain = crypto::totp::parseSecret(kRfcSecret.toLower());
        QVERIFY(plain);
        QCOMPARE(crypto::totp::code(*plain, time), code.right(6));
        // arg() fills the lowest-numbered marker, here %1, so the escaped %40 in the label stays
        // as it is.
        const std::optional<crypto::totp::Parameters> uri = crypto::totp::parseSecret(
            u"otpauth://totp/Example:amal%40example.org?secret=%1&issuer=Example&digits=8&period=30"_s.arg(kRfcSecret));
        QVERIFY(uri);
        QCOMPARE(crypto::totp::code(*uri, time), code);
    }

    void readsTheSecretField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("digits");
        QTest::addColumn<qint64>("period");
        QTest::addColumn<int>("algorithm");
        const int sha1 = int(crypto::totp::Algorithm::Sha1);
        // Sixteen Base32 characters carry 80 bits, the first 10 bytes of the key, and need no
        // padding, so the trailing signs must simply be tolerated.
        QTest::newRow("base32 with spaces and padding")
            << u" gezd gnbv gy3t qojq ===="_s << true << 6 << qint64(30) << sha1;
        QTest::newRow("uri, defaults") << u"otpauth://totp/x?secret=%1"_s.arg(kRfcSecret) << true << 6 << qint64(30)
                                       << sha1;
        QTest::newRow("uri, SHA256 and 60 s")
            << u"otpauth://totp/x?secret=%1&algorithm=SHA256&period=60"_s.arg(kRfcSecret) << true << 6 << qint64(60)
            << int(crypto::totp::Algorithm::Sha256);
        // In the refused rows the last three columns are fillers: the test returns before it reads
        // them.
        QTest::newRow("empty") << QString() << false << 0 << qint64(0) << 0;
        QTest::newRow("not base32") << u"not a secret!"_s << false << 0 << qint64(0) << 0;
        QTest::newRow("uri without secret") << u"otpauth://totp/x?issuer=y"_s << false << 0 << qint64(0) << 0;
        QTest::newRow("counter-based") << u"otpauth://hotp/x?secret=%1"_s.arg(kRfcSecret) << false << 0 << qint64(0)
                                       << 0;
        QTest::newRow("unknown algorithm")
            << u"otpauth://totp/x?secret=%1&algorithm=MD5"_s.arg(kRfcSecret) << false << 0 << qint64(0) << 0;
        QTest::newRow("5 digits") << u"otpauth://totp/x?secret=%1&digits=5"_s.arg(kRfcSecret) << false << 0 << qint64(0)
                                  << 0;
        QTest::newRow("period 0") << u"otpauth://totp/x?secret=%1&period=0"_s.arg(kRfcSecret) << false << 0 << qint64(0)
                                  << 0;
    }

    void readsTheSecretField()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const std::optional<crypto::totp::Parameters> parameters = crypto::totp::parseSecret(text);
        QCOMPARE(parameters.has_value(), valid);
        if (!valid)
            return;
        QTEST(parameters->digits, "digits");
        QTEST(parameters->period, "period");
        QTEST(int(parameters->algorithm), "algorithm");
        // The short and the full key share only their first 10 bytes, so those are compared.
        QCOMPARE(parameters->secret.left(10), QByteArray("1234567890"));
    }

    void countsTheSecondsLeft()
    {
        crypto::totp::Parameters parameters{QByteArray("12345678901234567890")};
        // A period's first second counts in full, so the result here is 30 and not 0; at 89, which
        // is 29 seconds in, 1 is left.
        QCOMPARE(crypto::totp::secondsLeft(parameters, 60), 30);
        QCOMPARE(crypto::totp::secondsLeft(parameters, 89), 1);
        parameters.period = 60;
        QCOMPARE(crypto::totp::secondsLeft(parameters, 61), 59);
    }
};

QTEST_GUILESS_MAIN(TestTotp)
#include "TestTotp.moc"
