// Makes a diary for benchmarks: generate FOLDER ENTRIES [PASSWORD] [--texts FILE]
// Japanese texts of 200 to 5,000 characters with line breaks (or, with
// --texts, the texts of a file of one JSON string a line, such as
// diary-corpus.py makes, in turn), titles and keys drawn from a few hundred
// values, dates over decades with several entries on some days, and a few
// deleted numbers.
#include "store/connection.h"
#include "store/schema.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <cstdio>

namespace {
// Kana from which random words are built.
const QStringList kSyllables = {
    "あ", "い", "う", "え", "お", "か", "き", "く", "け", "こ", "さ", "し", "す", "せ", "そ", "た", "ち", "つ",
    "て", "と", "な", "に", "ぬ", "ね", "の", "は", "ひ", "ふ", "へ", "ほ", "ま", "み", "む", "め", "も", "や",
    "ゆ", "よ", "ら", "り", "る", "れ", "ろ", "わ", "を", "ん"};
// Everyday words; vocabulary cycles through them in order, sentences pick them at random.
const QStringList kWords = {
    "今日", "天気", "散歩", "公園", "友達", "仕事", "会議", "電車", "読書", "映画", "料理", "買い物", "家族",
    "旅行", "雨", "晴れ", "雪", "桜", "紅葉", "海", "山", "川", "駅", "図書館", "病院", "学校", "夕食", "朝食",
    "昼休み", "週末", "誕生日", "手紙", "写真", "音楽", "庭", "猫", "犬", "花", "夢", "思い出"};
const QStringList kParticles = {"は", "が", "を", "に", "で", "と", "も", "の"};
const QStringList kEndings = {"だった。", "でした。", "と思う。", "が楽しかった。", "に行った。", "を見た。", "をした。"};

// The given number of random kana, joined.
QString word(QRandomGenerator &random, int syllables)
{
    QString w;
    for (int i = 0; i < syllables; ++i)
        w += kSyllables[random.bounded(kSyllables.size())];
    return w;
}

// Prefix, the i-th word round the list and two random kana: 300 titles use each of the 40 words 7
// or 8 times, with different endings; values can repeat.
QStringList vocabulary(QRandomGenerator &random, int count, const QString &prefix)
{
    QStringList values;
    for (int i = 0; i < count; ++i)
        values << prefix + kWords[i % kWords.size()] + word(random, 2);
    return values;
}

QString diaryText(QRandomGenerator &random)
{
    // 200 to 5,000 characters: bounded(4801) gives 0 to 4,800.
    const int length = 200 + random.bounded(4801);
    QString text;
    text.reserve(length + 40);
    // Sentences are added until the length is reached and then cut, so a text may end
    // mid-sentence; about one sentence in six ends its line.
    while (text.size() < length) {
        text += kWords[random.bounded(kWords.size())] + kParticles[random.bounded(kParticles.size())]
                + kWords[random.bounded(kWords.size())] + kEndings[random.bounded(kEndings.size())];
        if (random.bounded(6) == 0)
            text += QLatin1Char('\n');
    }
    text.truncate(length);
    return text;
}
// The next line's JSON string, from the start again at the end.
QString nextText(QFile &texts)
{
    // Seeks back to the start at the end, so a short file serves any number of entries.
    if (texts.atEnd())
        texts.seek(0);
    // The line's JSON string wrapped in brackets parses as a one-element array; its trailing line
    // break is only whitespace.
    const QByteArray line = "[" + texts.readLine() + "]";
    return QJsonDocument::fromJson(line).array().first().toString();
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    QFile texts;
    // Position 0 is the program name; the option and its file are removed so the positional
    // arguments keep their places wherever --texts stands.
    if (const qsizetype option = arguments.indexOf(QStringLiteral("--texts")); option > 0 && option + 1 < arguments.size()) {
        texts.setFileName(arguments[option + 1]);
        arguments.remove(option, 2);
        if (!texts.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(texts.fileName()));
            return 1;
        }
    }
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: generate FOLDER ENTRIES [PASSWORD] [--texts FILE]\n");
        return 2;
    }
    const QString folder = arguments[1];
    // A non-number gives 0, which makes an empty diary.
    const int entries = arguments[2].toInt();
    const QString password = arguments.value(3);
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/SODATA.mdb");
    // Any earlier diary is removed so the new one starts empty.
    QFile::remove(path);
    if (!Schema::createDiary(path))
        return 1;

    // A fixed seed: the same arguments make the same diary each time.
    QRandomGenerator random(20261213);
    const QStringList titles = vocabulary(random, 300, QString());
    const QStringList keys1 = vocabulary(random, 200, QStringLiteral("鍵"));
    const QStringList keys2 = vocabulary(random, 200, QStringLiteral("印"));
    const QDate first(1990, 1, 1);
    // 13,495 days from 1990-01-01 to 2026-12-13.
    const qint64 days = first.daysTo(QDate(2026, 12, 13));

    // Opened without a password; the password is set after the rows are in.
    auto connection = Connection::open(path, {}, {true, false});
    // One transaction for all inserts, committed after the deletions.
    connection->exec("BEGIN");
    for (int i = 0; i < entries; ++i) {
        // Spread evenly over the days plus 0 to 2 days: 10,000 entries fall about 1.35 days apart,
        // so some days get several; qint64 keeps i × days from overflowing.
        const QDate date = first.addDays(qint64(i) * days / std::max(1, entries) + random.bounded(3));
        Query(*connection, "INSERT INTO 日記帳 (日付, タイトル, 検索キー１, 検索キー２, 日記) VALUES (?, ?, ?, ?, ?)")
            .bind(1, date.toString(Qt::ISODate)).bind(2, titles[random.bounded(titles.size())])
            .bind(3, keys1[random.bounded(keys1.size())]).bind(4, keys2[random.bounded(keys2.size())])
            .bind(5, texts.isOpen() ? nextText(texts) : diaryText(random)).run();
    }
    // Every number divisible by 997 goes: with 10,000 rows numbered 1 to 10,000, ten numbers.
    connection->exec("DELETE FROM 日記帳 WHERE ID % 997 = 0");
    connection->exec("COMMIT");
    // Set after the commit, changing from no password to the given one.
    if (!password.isEmpty())
        connection->changePassword({}, Password(password));
    std::printf("%s: %d entries%s\n", qPrintable(path), entries, password.isEmpty() ? "" : " with a password");
    return 0;
}
