// libFuzzer entry: feeds arbitrary bytes, split at a data-chosen offset, through the
// packet reader and every request decoder the server runs on client input, and through
// the token decoder. Nothing may crash, hang or read out of bounds.
//   fuzz_tds_packets -max_total_time=60 [corpus]
#include "tds/login7.h"
#include "tds/packet.h"
#include "tds/prelogin.h"
#include "tds/requests.h"
#include "tds/tokens.h"

#include <cstddef>
#include <cstdint>

using namespace devserver::tds;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    const size_t split = data[0] % (size + 1);

    PacketReader reader(1 << 20);
    reader.feed(bytes, qsizetype(split));
    Message m;
    int messages = 0;
    auto drain = [&] {
        PacketReader::Result r;
        while ((r = reader.next(m)) == PacketReader::Result::Message && ++messages < 1000) {
            QString error;
            switch (PacketType(m.type)) {
            case PacketType::Prelogin: {
                std::vector<PreloginOption> options;
                decodePrelogin(m.payload, options, &error);
                break;
            }
            case PacketType::Login7: {
                Login7 login;
                decodeLogin7(m.payload, login, &error);
                break;
            }
            case PacketType::SqlBatch: {
                QString text;
                decodeSqlBatch(m.payload, text, &error);
                break;
            }
            case PacketType::Rpc: {
                std::vector<RpcCall> calls;
                if (decodeRpc(m.payload, calls, &error)) {
                    for (const RpcCall& c : calls) {
                        for (const RpcParameter& p : c.parameters)
                            (void)sqlLiteral(p.value);
                    }
                }
                break;
            }
            case PacketType::TransactionManager: {
                TmRequest tm;
                decodeTm(m.payload, tm, &error);
                break;
            }
            default:
                break;
            }
        }
    };
    drain();
    reader.feed(bytes + split, qsizetype(size - split));
    drain();

    // The same bytes as a reply body (what the test client decodes).
    TokenDecoder decoder;
    std::vector<Token> tokens;
    decoder.decode(QByteArray::fromRawData(bytes, qsizetype(size)), tokens);

    // And as parameter declarations and a statement to substitute into.
    const QString text = QString::fromUtf8(bytes, qsizetype(size));
    const QStringList names = declaredParameterNames(text);
    QHash<QString, QString> literals;
    for (const QString& n : names)
        literals.insert(n.toLower(), QStringLiteral("1"));
    (void)substituteParameters(text, literals);
    return 0;
}
