/*
 * Turns selected diary entries into text, Markdown, HTML or JSON, and reads the program's own JSON
 * back into a diary. write() puts a format's opening, then each selected row through formatted(),
 * then its closing. saveOwnerOnly() fills an owner-only file that takes the path only when
 * complete. importJson() reads entries line by line or whole, entryOf() checks each one, and
 * importEntries() inserts them in one transaction, renumbering IDs already taken.
 */
#include "export.h"

#include "connection.h"
#include "recordsource.h"
#include "schema.h"
#include "core/dates.h"
#include "storeerror.h"

#include <QFile>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <QDate>
#include <cmath>
#include <functional>

namespace Export {
namespace {
// QVariant keeps a null field apart from an empty one; jsonLine() writes a null as JSON null.
struct Entry {
    qint64 id = 0;
    QVariant date; // as stored: ISO text, or null
    QVariant title, key1, key2, text;
};

QString dateHeading(const QVariant &stored)
{
    // Text that does not read as an ISO date is shown as stored, and a null as empty text.
    const QDate date = QDate::fromString(stored.toString(), Qt::ISODate);
    return date.isValid() ? Dates::longFormWithWeekday(date) : stored.toString();
}

QString keysLine(const Entry &e)
{
    // Empty or missing keys are left out and two are joined by a full-width slash; with none,
    // formatted() writes no keys line.
    QStringList keys;
    for (const QVariant *key : {&e.key1, &e.key2})
        if (!key->toString().isEmpty())
            keys << key->toString();
    return keys.join(QStringLiteral("／"));
}

QString htmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// Line ends as one: CR LF and a lone CR (Windows and old Mac texts) become LF.
QString withLineFeeds(const QString &text)
{
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return lines;
}

// A line of the diary as Markdown that reads as the line itself: every ASCII
// character that can begin or end markup is escaped, and blanks at the start
// (which would make a code block) are kept as no-break spaces.
QString markdownLine(const QString &line)
{
    static const QString kMarkup = QStringLiteral("\\`*_{}[]()<>#+-.!|~=&:$^\"'");
    QString escaped;
    escaped.reserve(line.size() + line.size() / 8);
    bool leading = true;
    for (const QChar c : line) {
        // leading holds only while every character so far is a space or a tab: a tab then "# x"
        // becomes four &nbsp; then \# x, with the later space kept as it is.
        leading = leading && (c == QLatin1Char(' ') || c == QLatin1Char('\t'));
        if (leading)
            escaped += c == QLatin1Char(' ') ? QStringLiteral("&nbsp;") : QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;");
        else if (kMarkup.contains(c))
            escaped += QLatin1Char('\\') + c;
        else
            escaped += c;
    }
    return escaped;
}

// The text as Markdown that renders as the diary reads: each line escaped,
// each line break a hard break, blank lines apart paragraphs.
QString markdownText(const QString &text)
{
    const QStringList lines = withLineFeeds(text).split(QLatin1Char('\n'));
    QString markdown;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        markdown += markdownLine(lines[i]);
        // A backslash goes before the newline only between two non-empty lines, so blank lines
        // still part paragraphs: the lines a, b, empty, c become a, backslash-LF, b, LF, LF, c.
        if (i + 1 < lines.size())
            markdown += !lines[i].isEmpty() && !lines[i + 1].isEmpty() ? QStringLiteral("\\\n") : QStringLiteral("\n");
    }
    return markdown;
}

QByteArray jsonLine(const Entry &e)
{
    QJsonObject object;
    // values[i] goes under fieldName(Field(i + 1)), the numbering entryOf() reads back; compact
    // output keeps each entry on one line, as readByLine() needs.
    object.insert(QStringLiteral("ID"), e.id);
    const QVariant *values[] = {&e.date, &e.title, &e.key1, &e.key2, &e.text};
    for (int i = 0; i < 5; ++i)
        object.insert(fieldName(Field(i + 1)),
                      values[i]->isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(values[i]->toString()));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// first matters only for JSON: each later entry is preceded by a comma and a newline, so every
// object sits on its own line between opening()'s [ and closing()'s ].
QByteArray formatted(const Entry &e, Format format, bool first)
{
    const QString date = dateHeading(e.date);
    const QString title = e.title.toString();
    const QString keys = keysLine(e);
    switch (format) {
    case Format::Text:
        return (QStringLiteral("【%1】%2\n").arg(date, title)
                + (keys.isEmpty() ? QString() : QStringLiteral("検索キー：%1\n").arg(keys)) + withLineFeeds(e.text.toString())
                + QStringLiteral("\n\n"))
            .toUtf8();
    case Format::Markdown:
        return (QStringLiteral("## %1 %2\n\n").arg(markdownLine(date), markdownLine(title))
                + (keys.isEmpty() ? QString() : QStringLiteral("検索キー：%1\n\n").arg(markdownLine(keys)))
                + markdownText(e.text.toString()) + QStringLiteral("\n\n"))
            .toUtf8();
    case Format::Html:
        return (QStringLiteral("<article>\n<h2>%1 %2</h2>\n").arg(htmlEscaped(date), htmlEscaped(title))
                + (keys.isEmpty() ? QString() : QStringLiteral("<p class=\"keys\">検索キー：%1</p>\n").arg(htmlEscaped(keys)))
                + QStringLiteral("<div class=\"text\">%1</div>\n</article>\n").arg(htmlEscaped(withLineFeeds(e.text.toString()))))
            .toUtf8();
    case Format::Json: return (first ? QByteArray() : QByteArray(",\n")) + jsonLine(e);
    }
    return {};
}

QByteArray opening(Format format, const Selection &selection)
{
    switch (format) {
    case Format::Html:
        return QStringLiteral("<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n"
                              "<title>そ：日記帳 — %1</title>\n<style>\n"
                              "body { font-family: \"Noto Serif CJK JP\", serif; max-width: 42em; margin: 2em auto; }\n"
                              "h2 { font-family: \"Noto Sans CJK JP\", sans-serif; font-size: 1.1em; border-bottom: 1px solid #888; }\n"
                              ".keys { color: #555; font-size: 0.9em; }\n"
                              ".text { white-space: pre-wrap; }\n"
                              "</style>\n</head>\n<body>\n<h1>そ：日記帳 — %1</h1>\n")
            .arg(htmlEscaped(selection.describe()))
            .toUtf8();
    case Format::Json: return "[\n";
    default: return {};
    }
}

QByteArray closing(Format format)
{
    switch (format) {
    case Format::Html: return "</body>\n</html>\n";
    case Format::Json: return "\n]\n";
    default: return {};
    }
}

void put(QIODevice &out, const QByteArray &bytes)
{
    if (out.write(bytes) != bytes.size())
        throw StoreError(StoreError::Kind::Io, out.errorString());
}
} // namespace

std::optional<Format> formatNamed(const QString &name)
{
    // Names match exactly and in lower case; "TXT" gives no format.
    if (name == QLatin1String("txt"))
        return Format::Text;
    if (name == QLatin1String("md"))
        return Format::Markdown;
    if (name == QLatin1String("html"))
        return Format::Html;
    if (name == QLatin1String("json"))
        return Format::Json;
    return std::nullopt;
}

void write(Connection &connection, const Selection &selection, Format format, QIODevice &out)
{
    // The opening and closing are written even when there are no rows: a JSON export of nothing is
    // [, an empty line and ], which readByLine() refuses and readWhole() reads as an empty array.
    put(out, opening(format, selection));
    const auto [sql, values] = selection.statement(QStringLiteral("ID, " ENTRY_FIELDS), TextIndex::lookupIn(connection));
    if (!sql.isEmpty()) {
        Query query(connection, sql);
        query.bindAll(values);
        bool first = true;
        while (query.next()) {
            // Column 0 is the ID; ENTRY_FIELDS gives columns 1 to 5 in the order Entry holds them.
            const Entry entry{query.integer(0), query.value(1), query.value(2), query.value(3), query.value(4),
                              query.value(5)};
            put(out, formatted(entry, format, first));
            first = false;
        }
    }
    put(out, closing(format));
}

bool saveOwnerOnly(const QString &path, const std::function<bool(QIODevice &)> &fill, QString *error)
{
    // QSaveFile writes a temporary file and puts it at path only on commit(), with owner-only
    // permissions set before any content is written.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Measured while the unfinished file still takes its room: a failure
    // then is said as a full disk, which the toolkit's words do not say.
    const auto noRoomLeft = [&path] {
        const QStorageInfo volume(QFileInfo(path).absolutePath());
        // Less than 64 KiB free on the file's volume counts as full.
        return volume.isValid() && volume.bytesAvailable() < 64 * 1024;
    };
    const QString full = QStringLiteral("ディスクに空きがありません。");
    bool filled = false;
    try {
        filled = fill(file);
    } catch (const StoreError &failure) {
        // Only an Io failure on a nearly full volume is reworded; other errors pass on unchanged,
        // and the uncommitted temporary is discarded.
        if (failure.kind() == StoreError::Kind::Io && noRoomLeft())
            throw StoreError(StoreError::Kind::Io, full);
        throw;
    }
    if (!filled) {
        // When fill() declines, path is left as it was and no error text is set.
        file.cancelWriting();
        return false;
    }
    const bool room = !noRoomLeft();
    if (!file.commit()) {
        if (error)
            *error = room ? file.errorString() : full;
        return false;
    }
    return true;
}

namespace {
// An entry's number and its fields in table order, as the table takes them.
using NumberedFields = std::pair<qint64, QVariantList>;
using EntryTaker = std::function<void(NumberedFields &&entry)>;
NumberedFields entryOf(const QJsonObject &entry);

// The program's own export holds one entry a line, between "[" and "]":
// read a line at a time, memory holds one entry. Another layout of the same
// JSON is refused here, before or after some entries were taken.
struct NotLineByLine {
};

[[noreturn]] void refuse(const QString &why)
{
    throw StoreError(StoreError::Kind::Conversion, why);
}

// An entry as the export writes it: a number the diary can give, a date that
// is a date (or none), texts without NUL or broken characters, and nothing
// else. Anything other is refused, naming the entry.
void readByLine(QIODevice &in, const EntryTaker &take)
{
    // Anything but a lone [ on the first line means another layout, found before any entry is
    // taken.
    if (in.readLine().trimmed() != "[")
        throw NotLineByLine();
    while (!in.atEnd()) {
        QByteArray line = in.readLine().trimmed();
        if (line == "]") {
            if (!in.readAll().trimmed().isEmpty())
                throw NotLineByLine();
            return;
        }
        // The separating comma is dropped; a line holding anything but one whole object fails to
        // parse and means another layout.
        if (line.endsWith(','))
            line.chop(1);
        // What was read and parsed goes before the entry is written: a long
        // text is held as few times as can be.
        QJsonObject object;
        {
            QJsonParseError parsed;
            const QJsonDocument entry = QJsonDocument::fromJson(line, &parsed);
            if (parsed.error != QJsonParseError::NoError || !entry.isObject())
                throw NotLineByLine();
            object = entry.object();
        }
        // The line and the parsed object are let go before take(), so only the converted fields
        // stay held.
        line = QByteArray();
        NumberedFields converted = entryOf(object);
        object = QJsonObject();
        take(std::move(converted));
    }
    // Input that ends before ] is refused too; readWhole() then reports the parser's error.
    throw NotLineByLine(); // no closing bracket
}

void readWhole(QIODevice &in, const EntryTaker &take)
{
    QJsonParseError parsed;
    // The whole file and its document are in memory together; a parse error, or a top level other
    // than an array, is refused with the parser's message.
    const QJsonDocument document = QJsonDocument::fromJson(in.readAll(), &parsed);
    if (parsed.error != QJsonParseError::NoError || !document.isArray())
        throw StoreError(StoreError::Kind::Conversion, QStringLiteral("日記帳のJSONではありません：") + parsed.errorString());
    for (const QJsonValue &value : document.array()) {
        if (!value.isObject())
            refuse(QStringLiteral("日記帳のJSONではありません：日記でないものが並んでいます。"));
        take(entryOf(value.toObject()));
    }
}

NumberedFields entryOf(const QJsonObject &entry)
{
    // The ID must be a whole JSON number from 1 to 2147483647: 0, 3.5 or the string "7" is
    // refused, and the message quotes up to 200 bytes of the entry.
    constexpr qint64 kLargestId = 2147483647;
    const QJsonValue number = entry.value(QStringLiteral("ID"));
    const double asDouble = number.toDouble();
    if (!number.isDouble() || asDouble != std::floor(asDouble) || asDouble < 1 || asDouble > double(kLargestId))
        refuse(QStringLiteral("日記の番号（ID）が 1〜%1 の整数でない日記があります：%2")
                   .arg(kLargestId)
                   .arg(QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact).left(200))));
    const qint64 id = number.toInteger();
    // Any key but ID and the five field names is refused.
    for (const QString &key : entry.keys()) {
        if (key != QLatin1String("ID") && !QStringList{fieldName(Field::Date), fieldName(Field::Title), fieldName(Field::Key1),
                                                       fieldName(Field::Key2), fieldName(Field::Text)}.contains(key))
            refuse(QStringLiteral("ID %1 の日記に、日記帳にない項目「%2」があります。").arg(id).arg(key.left(50)));
    }
    QVariantList fields;
    for (int i = 1; i < 6; ++i) {
        const QJsonValue field = entry.value(fieldName(Field(i)));
        // A missing or null field becomes null; a number, boolean, array or object is refused.
        if (!field.isNull() && !field.isUndefined() && !field.isString())
            refuse(QStringLiteral("ID %1 の日記の「%2」が文字列ではありません。").arg(id).arg(fieldName(Field(i))));
        const QString text = field.toString();
        if (text.contains(QChar(0)) || !text.isValidUtf16())
            refuse(QStringLiteral("ID %1 の日記の「%2」に、文字でないものがあります。").arg(id).arg(fieldName(Field(i))));
        // The date must read back as the same ISO text. An empty string passes, because an invalid
        // date prints as empty text, and is stored as null.
        if (Field(i) == Field::Date && field.isString() && QDate::fromString(text, Qt::ISODate).toString(Qt::ISODate) != text)
            refuse(QStringLiteral("ID %1 の日記の日付「%2」は日付ではありません。").arg(id).arg(text.left(50)));
        // Only the date turns empty text into null; an empty title, key or text stays empty text.
        fields << (field.isString() && !(Field(i) == Field::Date && text.isEmpty()) ? QVariant(text) : QVariant());
    }
    return {id, fields};
}

ImportReport importEntries(Connection &connection, const std::function<void(const EntryTaker &)> &read)
{
    ImportReport report;
    // IMMEDIATE takes the write lock at once; any failure, NotLineByLine included, rolls back
    // every entry inserted.
    connection.exec("BEGIN IMMEDIATE");
    try {
        read([&](NumberedFields &&entry) {
            auto &[id, fields] = entry;
            // The check sees the table with this import's rows already in it: ID 5 given twice,
            // into a diary without 5, keeps 5 for the first and reports "5 → n" for the second.
            Query taken(connection, "SELECT 1 FROM 日記帳 WHERE ID = ?");
            taken.bind(1, QVariant(id));
            const bool renumbered = taken.next();
            // A taken ID is left out, so the engine assigns one, which lastInsertId() reads back.
            Query insert(connection, renumbered ? "INSERT INTO 日記帳 (" ENTRY_FIELDS ") VALUES (?, ?, ?, ?, ?)"
                                                : "INSERT INTO 日記帳 (ID, " ENTRY_FIELDS ") VALUES (?, ?, ?, ?, ?, ?)");
            if (!renumbered)
                fields.prepend(QVariant(id));
            insert.bindAll(fields);
            fields.clear(); // the engine holds the texts now
            insert.run();
            if (renumbered)
                report.renumbered << QStringLiteral("%1 → %2").arg(id).arg(connection.lastInsertId());
            ++report.added;
        });
        connection.exec("COMMIT");
    } catch (...) {
        connection.exec("ROLLBACK");
        throw;
    }
    return report;
}
} // namespace

ImportReport importJson(Connection &connection, QIODevice &in)
{
    // A sequential device cannot go back to its start, so it is read whole.
    if (!in.isSequential()) {
        try {
            return importEntries(connection, [&in](const EntryTaker &take) { readByLine(in, take); });
        } catch (const NotLineByLine &) {
            // What the line reading took is already rolled back, and the file is read again whole.
            // A Conversion refusal is not NotLineByLine and gets no retry.
            in.seek(0);
        }
    }
    return importEntries(connection, [&in](const EntryTaker &take) { readWhole(in, take); });
}
} // namespace Export
