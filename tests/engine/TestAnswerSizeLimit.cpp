// The answer limit rests on the item record limits: every text field at its limit passes the item check and
// one unit more fails it, so the figure follows the record; and an item at all limits, as the server sends it,
// stays within the per-record figure the limit is computed from.

#include "engine/AnswerSizeLimit.h"
#include "engine/ItemRecord.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tamrel::engine;

namespace {

// A character of one UTF-16 unit and three UTF-8 bytes, the most a unit can cost.
constexpr char16_t kWide = u'\u20AC';

const QList<std::pair<QString, qsizetype>>& textLimits()
{
    static const QList<std::pair<QString, qsizetype>> limits{
        {QStringLiteral("name"), 200},     {QStringLiteral("username"), 512}, {QStringLiteral("password"), 4096},
        {QStringLiteral("url"), 2048},     {QStringLiteral("notes"), 20000},  {QStringLiteral("totpSecret"), 512},
        {QStringLiteral("icon"), 64},      {QStringLiteral("holder"), 200},   {QStringLiteral("number"), 64},
        {QStringLiteral("expiry"), 7},     {QStringLiteral("cvv"), 8},        {QStringLiteral("pin"), 16},
        {QStringLiteral("bankName"), 200}, {QStringLiteral("iban"), 64},      {QStringLiteral("swift"), 16}};
    return limits;
}

QJsonObject itemAtLimits()
{
    QJsonObject item{{QStringLiteral("favorite"), false},
                     {QStringLiteral("category"), QString(32, u'a')},
                     {QStringLiteral("folderId"), QStringLiteral("0b1e5a9c-4d2f-4c6e-8a7b-3f9d2e1c5b4a")},
                     {QStringLiteral("importance"), QStringLiteral("very_important")},
                     {QStringLiteral("kind"), QStringLiteral("login")},
                     {QStringLiteral("needsReview"), false}};
    for (const auto& [field, limit] : textLimits())
        item.insert(field, QString(limit, kWide));
    return item;
}

QString base64Of(qsizetype bytes)
{
    return QString::fromLatin1(QByteArray(bytes, 'x').toBase64());
}

} // namespace

class TestAnswerSizeLimit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void limitsAreTheItemRecords()
    {
        QVERIFY(parseItem(itemAtLimits()).has_value());
        qint64 units = QStringLiteral("0b1e5a9c-4d2f-4c6e-8a7b-3f9d2e1c5b4a").size() + 32;
        for (const auto& [field, limit] : textLimits()) {
            QJsonObject over = itemAtLimits();
            over.insert(field, QString(limit + 1, kWide));
            QVERIFY2(!parseItem(over).has_value(), qPrintable(field));
            units += limit;
        }
        QCOMPARE(units, kItemTextUnitsAtLimits);
    }

    void recordAtLimitsFitsTheFigure()
    {
        // Sealing adds no length to the plaintext, so sizes alone give the record the server sends.
        const QJsonObject item = itemAtLimits();
        const qsizetype body = QJsonDocument(item).toJson(QJsonDocument::Compact).size();
        const qsizetype name = item.value(QStringLiteral("name")).toString().toUtf8().size();
        const QJsonObject record{{QStringLiteral("id"), QStringLiteral("0b1e5a9c-4d2f-4c6e-8a7b-3f9d2e1c5b4a")},
                                 {QStringLiteral("ciphertext"), base64Of(body)},
                                 {QStringLiteral("iv"), base64Of(12)},
                                 {QStringLiteral("tag"), base64Of(16)},
                                 {QStringLiteral("encryptedName"), base64Of(name)},
                                 {QStringLiteral("nameIv"), base64Of(12)},
                                 {QStringLiteral("nameTag"), base64Of(16)},
                                 {QStringLiteral("version"), 9007199254740991.0},
                                 {QStringLiteral("revision"), 9007199254740991.0},
                                 {QStringLiteral("updatedAt"), QStringLiteral("2030-12-31T23:59:59.999Z")}};
        const qsizetype size = QJsonDocument(record).toJson(QJsonDocument::Compact).size() + 1; // list comma
        QVERIFY2(size <= kServerItemRecordBytesAtLimits, qPrintable(QString::number(size)));
        QVERIFY(kAnswerSizeLimit >= kAnswerItemsAtLimits * size);
    }
};

QTEST_GUILESS_MAIN(TestAnswerSizeLimit)
#include "TestAnswerSizeLimit.moc"
