// The CSV reader on hand-made files, and the formats told from their header rows.

#include "exchange/csv/CsvFormat.h"
#include "exchange/csv/CsvReader.h"
#include "exchange/csv/CsvWriter.h"

#include <QTest>

using namespace tamrel::exchange;
using namespace Qt::Literals::StringLiterals;

using Rows = QList<QStringList>;
// Exercises the CSV side of the importer from raw bytes up to import entries. Text goes through
// the reader into a table of rows, and the table, with or without a column mapping, becomes an
// ImportSource whose format, entries, positions and refusals are checked. The two helpers for
// expected successes abort the whole run on a refusal, so tests that expect a refusal call the csv
// functions directly and inspect the variant. Further tests cover the handling of otpauth text and
// a round trip through the writer.
Q_DECLARE_METATYPE(Rows)

namespace {

// A refusal ends the test program through qFatal instead of failing one test, so use this only for
// text that must be readable.
csv::CsvTable table(const QByteArray& text)
{
    std::variant<csv::CsvTable, ImportError> read = csv::readCsv(text);
    if (const auto* error = std::get_if<ImportError>(&read))
        qFatal("unexpected refusal %s", qPrintable(error->key));
    return std::get<csv::CsvTable>(read);
}

// An empty mapping leaves the optional unset, so the format has to be told from the header row. A
// mapping that does not parse makes std::get throw, which is why bad mappings are tested without
// this helper.
ImportSource entries(const QByteArray& text, const QString& mapping = {})
{
    std::optional<csv::ColumnMapping> map;
    if (!mapping.isEmpty())
        map = std::get<csv::ColumnMapping>(csv::parseColumnMapping(mapping));
    std::variant<ImportSource, ImportError> read = csv::entriesFromCsv(table(text), map);
    if (const auto* error = std::get_if<ImportError>(&read))
        qFatal("unexpected refusal %s", qPrintable(error->key));
    return std::get<ImportSource>(read);
}

// Returns the first match, and a null string when the field is absent. Since QString compares null
// and empty as equal, a comparison with an empty string cannot tell the two apart.
QString extra(const ImportedEntry& entry, const QString& field)
{
    for (const auto& [key, value] : entry.extraFields) {
        if (key == field)
            return value;
    }
    return {};
}

} // namespace

class TestCsv : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this with readsRfc4180 by the _data suffix and runs that test once per row.
    // The column names must match the QFETCH names there.
    void readsRfc4180_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QChar>("separator");
        QTest::newRow("plain LF") << "a,b\n1,2\n"_ba << Rows{{u"a"_s, u"b"_s}, {u"1"_s, u"2"_s}} << QChar(u',');
        QTest::newRow("CRLF, no final break")
            << "a,b\r\n1,2"_ba << Rows{{u"a"_s, u"b"_s}, {u"1"_s, u"2"_s}} << QChar(u',');
        // Inside quotes a doubled quote stands for one quote, a comma does not split, and CRLF
        // comes back as LF.
        QTest::newRow("quotes, doubled quotes, separators and breaks inside")
            << "a,b\n\"x, \"\"y\"\"\",\"line 1\r\nline 2\"\n"_ba
            << Rows{{u"a"_s, u"b"_s}, {u"x, \"y\""_s, u"line 1\nline 2"_s}} << QChar(u',');
        // The mark must not stick to the first header cell, or "name" would not match. The two
        // blank lines give no rows, while "A," still gives two cells, the second empty.
        QTest::newRow("byte-order mark and blank lines")
            << "\xEF\xBB\xBFname,url\n\n\nA,\n"_ba << Rows{{u"name"_s, u"url"_s}, {u"A"_s, QString()}} << QChar(u',');
        // Only separators outside quotes count in the header: two semicolons against no comma. The
        // data cell "1,5" therefore stays whole.
        QTest::newRow("semicolons, a comma inside a quoted header cell")
            << "\"a,b\";c;d\n1,5;2;3\n"_ba << Rows{{u"a,b"_s, u"c"_s, u"d"_s}, {u"1,5"_s, u"2"_s, u"3"_s}}
            << QChar(u';');
        // A quote opens a quoted field only at the field's start; later ones are plain text. With
        // a single column there is no separator to find, and the reader reports a comma.
        QTest::newRow("quote inside an unquoted field")
            << "a\nsay \"hi\"\n"_ba << Rows{{u"a"_s}, {u"say \"hi\""_s}} << QChar(u',');
        QTest::newRow("empty quoted field ends a row")
            << "a,b\n1,\"\"\n"_ba << Rows{{u"a"_s, u"b"_s}, {u"1"_s, QString()}} << QChar(u',');
        QTest::newRow("Arabic text") << "name\n\xD8\xA8\xD9\x86\xD9\x83\n"_ba << Rows{{u"name"_s}, {u"بنك"_s}}
                                     << QChar(u',');
    }
    void readsRfc4180()
    {
        QFETCH(QByteArray, text);
        QFETCH(Rows, rows);
        QFETCH(QChar, separator);
        const csv::CsvTable read = table(text);
        QCOMPARE(read.rows, rows);
        QCOMPARE(read.separator, separator);
    }

    void refusesWhatIsNoCsv_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("key");
        QTest::newRow("empty") << QByteArray() << u"csv_empty"_s;
        QTest::newRow("only a byte-order mark") << "\xEF\xBB\xBF"_ba << u"csv_empty"_s;
        // 0xC3 announces a two-byte sequence, but 0x28 is not a continuation byte.
        QTest::newRow("not UTF-8") << "name\n\xC3\x28\n"_ba << u"file_not_utf8"_s;
        QTest::newRow("quote left open") << "a\n\"never closed\n"_ba << u"csv_unterminated_quote"_s;
        QTest::newRow("text after a closing quote") << "a,b\n\"x\"y,1\n"_ba << u"csv_bad_quote"_s;
        // A row of n commas has n + 1 fields, so this is one field over the limit.
        QTest::newRow("too many fields") << QByteArray(csv::kMaxFields, ',') << u"csv_too_many_fields"_s;
        QTest::newRow("field too long, unquoted")
            << QByteArray(csv::kMaxFieldBytes + 1, 'x') << u"csv_field_too_long"_s;
        // The quotes surround a content that is itself one byte over, so the limit is checked for
        // quoted fields as well as unquoted ones.
        QTest::newRow("field too long, quoted")
            << "\"" + QByteArray(csv::kMaxFieldBytes + 1, 'x') + "\"" << u"csv_field_too_long"_s;
        // Each x becomes a line of its own, giving kMaxRows + 1 rows of one field.
        QTest::newRow("too many rows") << QByteArray(csv::kMaxRows + 1, 'x').replace('x', "x\n")
                                       << u"csv_too_many_rows"_s;
        QTest::newRow("file too large") << QByteArray(csv::kMaxFileBytes + 1, '\n') << u"file_too_large"_s;
    }
    void refusesWhatIsNoCsv()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, key);
        // Calls the reader directly, because table() would abort on the refusal expected here.
        const std::variant<csv::CsvTable, ImportError> read = csv::readCsv(text);
        QVERIFY(std::holds_alternative<ImportError>(read));
        QCOMPARE(std::get<ImportError>(read).key, key);
    }

    void tellsFormatsFromTheirHeaders()
    {
        // The quoted note spans two lines yet stays within one entry, as the size check below
        // confirms.
        const ImportSource chromium =
            entries("name,url,username,password,note\nMail,https://mail.example,amal,pw1,\"two\nlines\"\n"_ba);
        QCOMPARE(chromium.format, u"csv-chromium"_s);
        QCOMPARE(chromium.entries.size(), 1);
        QCOMPARE(chromium.entries[0].name, u"Mail"_s);
        QCOMPARE(chromium.entries[0].password, u"pw1"_s);
        QCOMPARE(chromium.entries[0].notes, u"two\nlines"_s);

        // This header has no name column, so the entry is named after the URL's host, without port
        // or path. The URL itself is kept whole.
        const ImportSource firefox =
            entries("\"url\",\"username\",\"password\",\"httpRealm\",\"formActionOrigin\",\"guid\",\"timeCreated\","
                    "\"timeLastUsed\",\"timePasswordChanged\"\n\"https://shop.example:8443/login\",\"amal\",\"pw2\",,"
                    "\"https://shop.example\",\"{abc}\",\"1\",\"2\",\"3\"\n"_ba);
        QCOMPARE(firefox.format, u"csv-firefox"_s);
        QCOMPARE(firefox.entries[0].name, u"shop.example"_s);
        QCOMPARE(firefox.entries[0].url, u"https://shop.example:8443/login"_s);

        // The section is the first group below Root: "Root/Work/Deep" gives "Work", and "Root"
        // alone gives none. The otpauth URI in the TOTP column is reduced to its bare secret.
        const ImportSource keepass = entries(
            "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\",\"Last Modified\","
            "\"Created\"\n"
            "\"Root/Work/Deep\",\"VPN\",\"amal\",\"pw3\",\"\",\"\",\"otpauth://totp/VPN?secret=JBFHX9CSUMMI2IFV&"
            "issuer=X\",\"0\",\"x\",\"y\"\n"
            "\"Root\",\"Top\",\"\",\"pw4\",\"\",\"\",\"\",\"0\",\"x\",\"y\"\n"_ba);
        QCOMPARE(keepass.format, u"csv-keepassxc"_s);
        QCOMPARE(keepass.entries[0].section, u"Work"_s);
        QCOMPARE(keepass.entries[0].totpSecret, u"JBFHX9CSUMMI2IFV"_s);
        QCOMPARE(keepass.entries[1].section, QString());
    }

    void mapsOtherColumns()
    {
        const QByteArray file = "Title;Login;Secret;Card;Valid;Code\nVisa;;;4111 1111 1111 1111;3/27;123\n"_ba;
        // The header fits no known format, so without a mapping the file is refused instead of
        // guessed at.
        const std::variant<ImportSource, ImportError> unmapped = csv::entriesFromCsv(table(file));
        QCOMPARE(std::get<ImportError>(unmapped).key, u"csv_unknown_columns"_s);

        // The space after a comma is ignored, and "card" finds the column "Card", so column names
        // match regardless of case. Mapping number, expiry and cvv makes the entry a card.
        const ImportSource cards = entries(file, u"name=Title, number=card,expiry=Valid,cvv=Code"_s);
        QCOMPARE(cards.format, u"csv-mapped"_s);
        QCOMPARE(cards.entries[0].kind, ImportedEntry::Kind::Card);
        QCOMPARE(extra(cards.entries[0], u"number"_s), u"4111 1111 1111 1111"_s);
        QCOMPARE(extra(cards.entries[0], u"cvv"_s), u"123"_s);

        const ImportSource banks = entries("n,i\nSavings,DE89\n"_ba, u"name=n,iban=i"_s);
        QCOMPARE(banks.entries[0].kind, ImportedEntry::Kind::Bank);
        // The same file as above now yields a login: the kind follows from the mapped fields, not
        // from what the row contains.
        const ImportSource logins = entries(file, u"name=Title,username=Login,password=Secret"_s);
        QCOMPARE(logins.entries[0].kind, ImportedEntry::Kind::Login);
    }

    void refusesBadMappings_data()
    {
        QTest::addColumn<QString>("mapping");
        QTest::addColumn<QString>("key");
        QTest::newRow("no name") << u"username=Login"_s << u"map_needs_name"_s;
        QTest::newRow("unknown field") << u"name=Title,colour=Login"_s << u"map_unknown_field"_s;
        // "username" has no equals sign and so names no column.
        QTest::newRow("no column") << u"name=Title,username"_s << u"map_invalid"_s;
        QTest::newRow("field twice") << u"name=Title,name=Login"_s << u"map_invalid"_s;
        // This mapping is well formed; its fault shows only once it meets a header without that
        // column.
        QTest::newRow("column not in the header") << u"name=Heading"_s << u"map_unknown_column"_s;
        QTest::newRow("card and bank fields") << u"name=Title,cvv=Code,iban=Login"_s << u"map_mixed_kinds"_s;
    }
    void refusesBadMappings()
    {
        QFETCH(QString, mapping);
        QFETCH(QString, key);
        // A mapping can be refused in two stages, by the parser or when applied to a table. The
        // test accepts the expected key from either one.
        std::variant<csv::ColumnMapping, ImportError> parsed = csv::parseColumnMapping(mapping);
        if (const auto* error = std::get_if<ImportError>(&parsed)) {
            QCOMPARE(error->key, key);
            return;
        }
        // The header holds each column the data rows name except "Heading", so no other row can
        // fail for a missing column.
        const std::variant<ImportSource, ImportError> read =
            csv::entriesFromCsv(table("Title,Login,Code\nx,y,z\n"_ba), std::get<csv::ColumnMapping>(parsed));
        QVERIFY(std::holds_alternative<ImportError>(read));
        QCOMPARE(std::get<ImportError>(read).key, key);
    }

    void refusesRowsOfAnotherWidth()
    {
        // Row B is one cell short and row C one too long; both are refused while A and D still
        // come through.
        const ImportSource read = entries("name,url,username,password\nA,u,n,p\nB,u,n\nC,u,n,p,extra\nD,u,n,p\n"_ba);
        QCOMPARE(read.entries.size(), 2);
        // Positions count data rows from 1 without the header, and refused rows keep their number,
        // so D is 4 and not 2.
        QCOMPARE(read.positions, (QList<qsizetype>{1, 4}));
        QCOMPARE(read.refusals.size(), 2);
        // The name is still taken from the short row, so the user can find it in the file.
        QCOMPARE(read.refusals[0].name, u"B"_s);
        QCOMPARE(read.refusals[0].reason, u"columns"_s);
        QCOMPARE(read.refusals[1].position, 3);
    }

    void takesTheSecretOutOfOtpauthUris_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("secret");
        // Six digits is the usual setting and the issuer does not affect the codes, so the secret
        // alone is enough.
        QTest::newRow("default settings") << u"otpauth://totp/A:b?secret=JBSWY3DP&issuer=A&digits=6"_s << u"JBSWY3DP"_s;
        // Eight digits, like SHA256 below, changes the codes generated. Keeping just the secret
        // would lose that setting, so the whole URI is returned.
        QTest::newRow("other digits keep the URI")
            << u"otpauth://totp/A?secret=JBSWY3DP&digits=8"_s << u"otpauth://totp/A?secret=JBSWY3DP&digits=8"_s;
        QTest::newRow("SHA256 keeps the URI") << u"otpauth://totp/A?secret=JBSWY3DP&algorithm=SHA256"_s
                                              << u"otpauth://totp/A?secret=JBSWY3DP&algorithm=SHA256"_s;
        // Text that is no URI passes through unchanged, its space included.
        QTest::newRow("plain Base32") << u"JBSW Y3DP"_s << u"JBSW Y3DP"_s;
    }
    void takesTheSecretOutOfOtpauthUris()
    {
        QFETCH(QString, text);
        QFETCH(QString, secret);
        QCOMPARE(csv::totpSecretFrom(text), secret);
    }

    // What the writer writes, the reader reads back field for field, whatever the text holds.
    void writesWhatItReads()
    {
        // Chosen to need care in writing: a leading space, a field with separator, quotes and a
        // break, the other separator, an empty first cell, a leading equals sign and non-ASCII
        // text. "=1+2" must return exactly, so a prefix added by the writer would fail here unless
        // the reader removed it.
        const Rows rows{{u"a"_s, u"b"_s, u"c"_s},
                        {u" lead"_s, u"x,\"y\"\r\nz"_s, u"semi;colon"_s},
                        {QString(), u"=1+2"_s, u"بنك"_s}};
        QByteArray written = csv::writeCsv(rows);
        Rows expected = rows;
        expected[1][1] = u"x,\"y\"\nz"_s; // line breaks inside a field read back as LF
        QCOMPARE(table(written).rows, expected);
    }
};

QTEST_GUILESS_MAIN(TestCsv)
#include "TestCsv.moc"
