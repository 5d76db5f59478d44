// Fuzzing the browser's messages as the host program and the application read them: any bytes, cut into
// frames, each frame checked as a message. Built as a libFuzzer target with TAMREL_FUZZ (clang); otherwise
// its main replays the seed corpus, so that every seed stays readable without a crash in the suite.

#include "browserlink/BrowserFrames.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tamrel::browserlink::FrameReader reader;
    // In two pieces, as a socket may deliver them.
    const std::size_t half = size / 2;
    reader.append(reinterpret_cast<const char*>(data), qsizetype(half));
    QByteArray frame;
    for (int piece = 0; piece < 2; ++piece) {
        for (;;) {
            const tamrel::browserlink::FrameReader::Next next = reader.next(frame);
            if (next != tamrel::browserlink::FrameReader::Next::Frame)
                break;
            const auto read = tamrel::browserlink::readMessage(frame);
            if (const auto* head = std::get_if<tamrel::browserlink::MessageHead>(&read))
                (void)tamrel::browserlink::resultAnswer(head->id, {});
        }
        if (piece == 0)
            reader.append(reinterpret_cast<const char*>(data) + half, qsizetype(size - half));
    }
    return 0;
}

#ifndef TAMREL_LIBFUZZER
int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    const QDir corpus(QString::fromLocal8Bit(argv[1]));
    const QStringList seeds = corpus.entryList(QDir::Files, QDir::Name);
    if (seeds.isEmpty()) {
        std::fprintf(stderr, "no seeds in %s\n", argv[1]);
        return 1;
    }
    for (const QString& seed : seeds) {
        QFile file(corpus.filePath(seed));
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray bytes = file.readAll();
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    }
    std::printf("%lld seeds replayed\n", static_cast<long long>(seeds.size()));
    return 0;
}
#endif
