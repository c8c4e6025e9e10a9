// Stands in for sonikki-jetread with a large old diary, which cannot be made
// on this system (nothing here writes Jet files): writes the same stream for
// many entries of about 1.1 KB of text each, in the order an old file returns
// them (the last ones first).
//   jetstandin FILE TABLE (both unread), with JETSTANDIN_ROWS entries (30,000 unless set)
#include "jet/jetstream.h"

#include <QFile>
#include <QStringList>
#include <QVariant>

int main()
{
    const qint64 rows = qEnvironmentVariableIntValue("JETSTANDIN_ROWS") > 0 ? qEnvironmentVariableIntValue("JETSTANDIN_ROWS") : 30000;
    QFile out;
    out.open(stdout, QIODevice::WriteOnly);
    JetStream::Writer writer(&out);
    const QStringList columns = {"ID", "日付", "タイトル", "検索キー１", "検索キー２", "日記"};
    writer.send(JetStream::kName, qint32(4), rows, columns);
    const QString line = QStringLiteral("今日は朝から雨が降っていた。駅まで歩いて、電車で会社へ行った。Lunch was good.\r\n");
    QString text;
    while (text.toUtf8().size() < 1100)
        text += line;
    for (qint64 i = 0; i < rows; ++i) {
        const qint64 id = i < 200 ? rows - i : i - 199; // a few appended rows come first
        writer.send(QVariantList{id, QVariant(36251.0 + double(id)), QStringLiteral("日記 %1").arg(id), QStringLiteral("天気"),
                          QVariant(), text});
    }
    writer.end();
    return 0;
}
