#pragma once
#include <QIODevice>
#include <QPointer>

// Passes a PDF through to another device, mending its text: the toolkit names
// each glyph by the lowest code point that the font draws with it, and the CJK
// fonts draw 月 and the Kangxi radical ⽉ with one glyph, so 月, 日, 一, 見 and
// hundreds more would be searched and copied as radicals. The character maps
// (ToUnicode) are rewritten in place, each radical as the ideograph it stands
// for; nothing changes size, so the file's offsets stay right. Memory holds
// one line of the PDF at a time.
class PdfTextMender : public QIODevice
{
public:
    explicit PdfTextMender(QIODevice *target);
    ~PdfTextMender() override;
    bool isSequential() const override { return true; }
    void close() override;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override;

private:
    bool passLine(QByteArray line);
    QPointer<QIODevice> m_target;
    QByteArray m_pending;
    enum class Map { None, Chars, Ranges } m_map = Map::None;
};
