/*
 * Reads and writes the six-line settings file and keeps the parsed look on the text widget itself
 * as a property. LoadDisplaySettings reads the file at the shared settings path, splits it into
 * lines and converts them in file order. Each value that converts is applied through applyLook,
 * which stores the whole DisplaySettings on the widget and then sets its palette and font. lookOf
 * reads that property back, so each step starts from the look the step before it left. Saving, and
 * the rewrite after a failed load, serialize lookOf through write and replace the file through
 * QSaveFile.
 */
#include "displaysettings.h"

#include "core/sharedstate.h"

#include <QFile>
#include <functional>
#include <QGuiApplication>
#include <QLocale>
#include <QPalette>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QWidget>

namespace DisplaySettingsFormat {
namespace {
const char kCodec[] = "windows-31j";

// CP932 as the original's systems write it: characters it cannot hold become "?".
QByteArray encode(const QString &text)
{
    // The whole text is encoded first; only when any character fails is it redone one code point
    // at a time, so that just the failing characters become "?".
    QStringEncoder encoder(kCodec);
    QByteArray bytes = encoder.encode(text);
    if (!encoder.hasError())
        return bytes;
    bytes.clear();
    // Iterating UCS-4 code points keeps a surrogate pair together, so such a character gives one
    // "?" rather than two.
    for (const uint codePoint : text.toUcs4()) {
        QStringEncoder one(kCodec);
        const QByteArray encoded = one.encode(QString::fromUcs4(reinterpret_cast<const char32_t *>(&codePoint), 1));
        bytes += one.hasError() ? QByteArray("?") : encoded;
    }
    return bytes;
}

// A number as the platform's line printing writes it: a blank or a minus sign,
// the digits, one trailing blank.
QByteArray printed(const QString &number)
{
    // For example, "5" becomes " 5 " and "-3" becomes "-3 ".
    return (number.startsWith(QLatin1Char('-')) ? number : QLatin1Char(' ') + number).toLatin1() + ' ';
}

// Takes the low byte of a negative colour value, and any index not listed falls back to Window.
// The default background -2147483643 is 0x80000005, whose low byte 5 gives Base; the default
// foreground 0x80000008 gives Text.
QPalette::ColorRole systemRole(int index)
{
    switch (index) {
    case 5: return QPalette::Base;            // window background
    case 8: return QPalette::Text;            // window text
    case 7: return QPalette::WindowText;      // menu text
    case 13: return QPalette::Highlight;
    case 14: return QPalette::HighlightedText;
    case 15: return QPalette::Button;
    case 16: return QPalette::Dark;
    case 17: return QPalette::PlaceholderText; // grey text
    case 18: return QPalette::ButtonText;
    case 20: return QPalette::Light;
    case 21: return QPalette::Shadow;
    case 22: return QPalette::Midlight;
    case 23: return QPalette::ToolTipText;
    case 24: return QPalette::ToolTipBase;
    default: return QPalette::Window;
    }
}
} // namespace

QByteArray write(const DisplaySettings &s)
{
    const QByteArray newline = "\r\n";
    auto flag = [](bool value) { return QByteArray(value ? "True" : "False"); };
    // With 'g' and 7 digits, a size of 14 is written as "14", which printed turns into " 14 ".
    return printed(QString::number(s.background)) + newline + printed(QString::number(s.foreground)) + newline
           + encode(s.fontName) + newline + printed(QString::number(s.fontSize, 'g', 7)) + newline
           + flag(s.bold) + newline + flag(s.italic) + newline;
}

QStringList lines(const QByteArray &file)
{
    // The three-byte UTF-8 byte order mark is dropped before decoding; any other file is decoded
    // with the CP932 codec.
    const bool utf8 = file.startsWith("\xEF\xBB\xBF"); // saved by a UTF-8 editor
    const QString text = utf8 ? QString::fromUtf8(file.mid(3)) : QStringDecoder(kCodec).decode(file);
    QStringList result = text.split(QLatin1Char('\n'));
    // A file ending in a newline would otherwise yield one extra empty line, which would count
    // towards the six.
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast(); // after the last line's end
    for (QString &line : result) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return result;
}

std::optional<qint32> colour(const QString &line)
{
    bool ok = false;
    // The trimmed text is parsed as a base-10 integer, so the blanks that printed adds do not
    // matter.
    const qint32 value = line.trimmed().toInt(&ok);
    return ok ? std::optional<qint32>(value) : std::nullopt;
}

std::optional<double> number(const QString &line)
{
    bool ok = false;
    // The C locale is used, so "10.5" parses whatever the user's locale is; sizes outside the open
    // range (0, 10000) are rejected.
    const double value = QLocale::c().toDouble(line.trimmed(), &ok);
    return ok && value > 0 && value < 10000 ? std::optional<double>(value) : std::nullopt;
}

std::optional<bool> boolean(const QString &line)
{
    const QString word = line.trimmed();
    if (word.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (word.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

QColor toColor(qint32 value)
{
    if (value < 0)
        return QGuiApplication::palette().color(systemRole(value & 0xff));
    // Bytes run 0x00BBGGRR, so 0x0000FF gives red 255, green 0 and blue 0.
    return QColor(value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff);
}

qint32 fromColor(const QColor &color)
{
    // Only inverts toColor for non-negative values; a system colour cannot be recovered from a
    // QColor, which is why the raw look is also kept on the widget.
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}
} // namespace DisplaySettingsFormat

namespace {
const char kLook[] = "displaySettings";

template <typename T>
bool assign(T &target, const std::optional<T> &value)
{
    if (value)
        target = *value;
    // On an empty optional the target keeps its previous value.
    return value.has_value();
}

bool writeFile(const QByteArray &contents)
{
    QSaveFile file(shared().SettingsFilePath);
    // A short write returns false before commit, so QSaveFile discards the new contents and the
    // old file stays.
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() && file.commit();
}
} // namespace

DisplaySettings lookOf(const QWidget *area)
{
    const QVariant look = area->property(kLook);
    // A widget with no stored look reports the struct defaults.
    return look.isValid() ? look.value<DisplaySettings>() : DisplaySettings();
}

void applyLook(QWidget *area, const DisplaySettings &look)
{
    area->setProperty(kLook, QVariant::fromValue(look));
    QPalette palette = area->palette();
    palette.setColor(QPalette::Base, DisplaySettingsFormat::toColor(look.background));
    palette.setColor(QPalette::Text, DisplaySettingsFormat::toColor(look.foreground));
    area->setPalette(palette);
    QFont font;
    // A font the machine lacks falls back to a Japanese one; its name is kept.
    font.setFamilies(QStringList{look.fontName} + QFont::substitutes(look.fontName)
                     + QStringList{QStringLiteral("Noto Sans CJK JP")});
    font.setPointSizeF(look.fontSize);
    font.setBold(look.bold);
    font.setItalic(look.italic);
    area->setFont(font);
}

bool LoadDisplaySettings(QWidget *area, bool createWhenUnreadable)
{
    using namespace DisplaySettingsFormat;
    // Six short lines: a file of more than a megabyte cannot be one.
    constexpr qint64 kLargestFile = 1 << 20;
    QFile file(shared().SettingsFilePath);
    QStringList read;
    // An oversized or unopenable file leaves read empty, and is then handled exactly like an
    // unreadable one.
    if (file.open(QIODevice::ReadOnly) && file.size() <= kLargestFile)
        read = lines(file.read(kLargestFile));
    file.close();
    bool applied = read.size() >= 6; // nothing is applied before all six lines are read
    if (applied) {
        // Each value is applied as it converts; a failure stops there.
        const std::function<bool(DisplaySettings &)> steps[] = {
            [&](DisplaySettings &l) { return assign(l.background, colour(read[0])); },
            [&](DisplaySettings &l) { return assign(l.foreground, colour(read[1])); },
            [&](DisplaySettings &l) { l.fontName = read[2]; return true; },
            [&](DisplaySettings &l) { return assign(l.fontSize, number(read[3])); },
            [&](DisplaySettings &l) { return assign(l.bold, boolean(read[4])); },
            [&](DisplaySettings &l) { return assign(l.italic, boolean(read[5])); },
        };
        for (const auto &step : steps) {
            // A fresh copy of the stored look is taken on each step, so values applied by earlier
            // steps carry over and a failing step changes nothing.
            DisplaySettings look = lookOf(area);
            if (!(applied = step(look)))
                break;
            applyLook(area, look);
        }
    }
    if (!applied && createWhenUnreadable) {
        // Stores the defaults on a widget that had no look yet, so the file written matches what
        // the widget now shows.
        applyLook(area, lookOf(area)); // the look written is the look shown
        writeFile(write(lookOf(area)));
    }
    return applied;
}

bool SaveDisplaySettings(QWidget *area)
{
    return writeFile(DisplaySettingsFormat::write(lookOf(area)));
}
