// Runs a fuzz target without libFuzzer, for the test suite: random inputs
// built from the tokens that matter to the program, for a bounded time.
// Usage: fuzz_TARGET [SECONDS] [SEED], or fuzz_TARGET --replay HEX to run one input again
#include <QByteArray>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <csignal>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {
QByteArray g_current;
quint32 g_seed = 0;

// A broken property aborts: say which input broke it, so that it can be replayed.
void reportInput(int)
{
    const QByteArray hex = g_current.left(512).toHex();
    std::fprintf(stderr, "input (%lld bytes, first 512 in hex; seed %u): %s\n", static_cast<long long>(g_current.size()),
                 g_seed, hex.constData());
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

const char *const kTokens[] = {
    "'", "\"", "%", "_", ";", "--", "/*", "pwd=", "PWD=", " OR '1'='1", "\\", "\r\n", "\n", "\r", "\t",
    " ", "-", "+", ".", "/", "0", "1", "9", "2026", "12", "31", "-2147483648", "2147483647", "4294967296",
    "1e9", "10.5", "True", "False", "true", "年", "月", "日", "２０２６", "ＭＳ Ｐゴシック", "😀", "\xEF\xBB\xBF",
    "\xFF\xFE", "\x82\xA0", "\x00", "\x80", "NULL", "%00", "𠮷", "写真", "ｶ", "カ", "か", "Ａ", "a", "A", "ß", "ﬁ", "*", "OR"};

QByteArray randomInput(QRandomGenerator &random)
{
    QByteArray input;
    const int pieces = random.bounded(24);
    for (int i = 0; i < pieces; ++i) {
        switch (random.bounded(3)) {
        case 0: input += kTokens[random.bounded(int(sizeof kTokens / sizeof *kTokens))]; break;
        case 1: input += char(random.bounded(256)); break;
        default: input += QByteArray::number(random.bounded(100000) - 50000); break;
        }
    }
    if (random.bounded(500) == 0)
        input += QByteArray(1 << 20, 'x'); // now and then a megabyte
    return input;
}
} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && QByteArray(argv[1]) == "--replay") {
        const QByteArray input = QByteArray::fromHex(argv[2]);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size()));
        std::printf("the input kept every property\n");
        return 0;
    }
    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 2;
    const quint32 seed = argc > 2 ? QByteArray(argv[2]).toUInt() : QRandomGenerator::global()->generate();
    g_seed = seed;
    QRandomGenerator random(seed);
    std::signal(SIGABRT, reportInput);
    QElapsedTimer timer;
    timer.start();
    long inputs = 0;
    while (timer.elapsed() < seconds * 1000) {
        const QByteArray input = randomInput(random);
        g_current = input;
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size()));
        ++inputs;
    }
    std::printf("%ld inputs tried (seed %u), every property held\n", inputs, seed);
    return 0;
}
