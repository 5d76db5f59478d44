// Writes the seed corpora of the KeePass fuzz targets into the folder given: small databases from our own
// writer, openable with the fuzz password, and inner XML documents that reach every branch of the reader.
#include "exchange/kdbx/InnerRandomStream.h"
#include "exchange/kdbx/KdbxWriter.h"
#include "exchange/kdbx/KdbxXmlWriter.h"
#include "tests/fuzz/KdbxFuzzEntries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

using namespace tamrel;
using namespace Qt::Literals::StringLiterals;

namespace {

// The RecycleBinUUID in Meta equals the UUID of the last group, which is what marks that group as
// the bin; change one and the other must follow. Work and Deep are nested to give a section more
// than one level down. The one-time password secret appears in three notations: an otpauth link
// under otp, a spaced TOTP Seed and a TimeOtp-Secret-Hex. The History entry carries a protected
// value of its own, which uses up inner stream bytes even where old versions are of no interest.
const char kHandWrittenXml[] = R"(<?xml version="1.0" encoding="utf-8"?>
<KeePassFile>
 <Meta>
  <RecycleBinEnabled>True</RecycleBinEnabled>
  <RecycleBinUUID>AAAAAAAAAAAAAAAAAAAAAQ==</RecycleBinUUID>
 </Meta>
 <Root>
  <Group>
   <UUID>AAAAAAAAAAAAAAAAAAAAAA==</UUID><Name>Root</Name>
   <Entry>
    <String><Key>Title</Key><Value>Top</Value></String>
    <String><Key>Password</Key><Value Protected="True">AAECAw==</Value></String>
    <String><Key>otp</Key><Value>otpauth://totp/x?secret=JBSWY3DPEHPK3PXP</Value></String>
    <String><Key>TOTP Seed</Key><Value>GEZD GNBV</Value></String>
    <String><Key>Custom</Key><Value>value</Value></String>
    <Binary><Key>file.txt</Key><Value Ref="0"/></Binary>
    <History><Entry><String><Key>Password</Key><Value Protected="True">BAUG</Value></String></Entry></History>
   </Entry>
   <Group>
    <UUID>AAAAAAAAAAAAAAAAAAAAAg==</UUID><Name>Work</Name>
    <Group><UUID>AAAAAAAAAAAAAAAAAAAAAw==</UUID><Name>Deep</Name>
     <Entry><String><Key>Title</Key><Value>Nested</Value></String>
      <String><Key>TimeOtp-Secret-Hex</Key><Value>3132333435</Value></String></Entry>
    </Group>
   </Group>
   <Group>
    <UUID>AAAAAAAAAAAAAAAAAAAAAQ==</UUID><Name>Recycle Bin</Name>
    <Entry><String><Key>Title</Key><Value>Gone</Value></String></Entry>
   </Group>
  </Group>
 </Root>
</KeePassFile>
)";

// A short write counts as failure, just like a file that can't be opened. The folder must exist
// already, as QFile doesn't create it.
bool save(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// One entry with a password, a TOTP secret and an extra field, placed in a section that is also
// listed among the groups.
exchange::KdbxContent sampleContent()
{
    exchange::KdbxContent content;
    content.groups = {u"Work"_s};
    exchange::ImportedEntry entry;
    entry.name = u"Mail"_s;
    entry.username = u"alice"_s;
    entry.password = u"pw"_s;
    entry.totpSecret = u"JBFHX9CSUMMI2IFV"_s;
    entry.section = u"Work"_s;
    entry.extraFields = {{u"holder"_s, u"A"_s}};
    content.entries = {entry};
    return content;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: make_kdbx_seeds CORPUS_DIR\n", stderr);
        return 2;
    }
    const QDir corpus(QString::fromLocal8Bit(argv[1]));
    // Existing folders are fine for mkpath. If one can't be made, the first save into it fails and
    // the program returns 1.
    corpus.mkpath(u"kdbx_file"_s);
    corpus.mkpath(u"kdbx_xml"_s);
    exchange::KdbxCredentials credentials;
    // readKdbxFile tries this same password; a seed written with another would stop at the
    // payload.
    credentials.password = QString::fromLatin1(fuzz::kFuzzPassword);
    const exchange::KdbxArgon2Parameters cheap{8 * 1024, 1, 1};
    const auto content = sampleContent();
    // One database for each cipher, so that both decryption paths have a seed. The chain stops at
    // the first failure, and no later file is written.
    bool ok = save(corpus.filePath(u"kdbx_file/aes256.kdbx"_s),
                   exchange::writeKdbx(content, credentials, exchange::KdbxCipher::Aes256, cheap)) &&
              save(corpus.filePath(u"kdbx_file/chacha20.kdbx"_s),
                   exchange::writeKdbx(content, credentials, exchange::KdbxCipher::ChaCha20, cheap));
    // Same id and key as in readKdbxXml, which has no header to learn them from. Writing advances
    // the stream, so another document would need a fresh one.
    auto stream = exchange::kdbx::InnerRandomStream::create(3, QByteArray(64, '\x24'));
    ok = ok &&
         save(corpus.filePath(u"kdbx_xml/written.xml"_s),
              exchange::kdbx::writeKdbxXml(content, *stream).view().toByteArray()) &&
         save(corpus.filePath(u"kdbx_xml/recycle-bin-history.xml"_s), QByteArray(kHandWrittenXml));
    return ok ? 0 : 1;
}
