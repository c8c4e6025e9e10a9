// sonikki-jetread: reads one table of a Jet database (a diary kept with the
// old Windows program) and writes its rows to the standard output for the
// program to convert. It runs as a process of its own: a damaged file can
// crash the reading library, and the program must survive that.
//   sonikki-jetread FILE TABLE
// Output: QDataStream blocks (byte arrays). The first holds the format's name,
// the Jet version (3 or 4), the table's row count and the column names; each
// next one a row, as a list of one value a column (null, text, integer, or
// for a date the raw OLE day number as a double); an empty block ends them.
// On failure: a message on the standard error and exit status 1. The reading
// library's own warnings (endless on some damaged files) are not passed on,
// and the reader may take no more than 512 MiB of memory: a damaged file that
// sends the library allocating without end stops it there.
#include "jet/jetstream.h"

#include <QDataStream>
#include <QFile>
#include <QVariant>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include <glib.h> // before the library's header, which includes it inside extern "C"
extern "C" {
#include <mdbtools.h>
}

namespace {
// The largest text a value may hold. A value that fills the buffer may have
// been cut, and is refused rather than converted short.
constexpr size_t kBindSize = size_t(32) << 20;

int g_report = STDERR_FILENO; // where this program's own message goes

int fail(const char *message)
{
    dprintf(g_report, "%s\n", message);
    return 1;
}

// The library's warnings go nowhere; memory is bounded (not under the
// sanitizers, whose shadow memory takes terabytes of address space).
void limitOutputAndMemory()
{
    g_report = dup(STDERR_FILENO);
    if (const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC); nowhere >= 0) {
        dup2(nowhere, STDERR_FILENO);
        close(nowhere);
    }
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    const rlimit memory{rlim_t(512) << 20, rlim_t(512) << 20};
    setrlimit(RLIMIT_AS, &memory);
#endif
}

// The old program's text is CP932 in a Jet 3 file, whatever its header
// claims; Jet 4 text is UTF-16, surrogate pairs included.
bool useExactTextEncoding(MdbHandle *mdb)
{
    const char *fileEncoding = IS_JET3(mdb) ? "CP932" : "UTF-16LE";
    iconv_t in = iconv_open("UTF-8", fileEncoding);
    iconv_t out = iconv_open(fileEncoding, "UTF-8");
    if (in == iconv_t(-1) || out == iconv_t(-1))
        return false;
    iconv_close(mdb->iconv_in);
    iconv_close(mdb->iconv_out);
    mdb->iconv_in = in;
    mdb->iconv_out = out;
    return true;
}

bool isInteger(int type)
{
    return type == MDB_BOOL || type == MDB_BYTE || type == MDB_INT || type == MDB_LONGINT;
}
} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3)
        return fail("usage: sonikki-jetread FILE TABLE");
    limitOutputAndMemory();
    MdbHandle *mdb = mdb_open(argv[1], MDB_NOFLAGS);
    if (!mdb)
        return fail("not a Jet database");
    if (mdb->f->jet_version != MDB_VER_JET3 && mdb->f->jet_version != MDB_VER_JET4)
        return fail("not a Jet 3 or Jet 4 database");
    if (!useExactTextEncoding(mdb))
        return fail("no text converter");
    mdb_set_bind_size(mdb, kBindSize);
    if (!mdb_read_catalog(mdb, MDB_TABLE))
        return fail("no table catalog");
    MdbTableDef *table = mdb_read_table_by_name(mdb, argv[2], MDB_TABLE);
    if (!table || !mdb_read_columns(table))
        return fail("no such table");

    const unsigned columns = table->num_cols;
    std::vector<std::unique_ptr<char[]>> bound(columns);
    std::vector<int> lengths(columns, 0);
    QStringList names;
    for (unsigned i = 0; i < columns; ++i) {
        auto *column = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i));
        names << QString::fromUtf8(column->name);
        if (column->col_type == MDB_DATETIME)
            continue; // read raw from the row
        bound[i].reset(new char[kBindSize]);
        mdb_bind_column(table, int(i + 1), bound[i].get(), &lengths[i]);
    }

    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return fail("cannot write");
    JetStream::Writer writer(&out);
    writer.send(JetStream::kName, qint32(IS_JET3(mdb) ? 3 : 4), qint64(table->num_rows), names);

    mdb_rewind_table(table);
    while (mdb_fetch_row(table)) {
        QVariantList row;
        for (unsigned i = 0; i < columns; ++i) {
            auto *column = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i));
            if (column->col_type == MDB_DATETIME) {
                row << (column->cur_value_len == 8 ? QVariant(mdb_get_double(mdb->pg_buf, column->cur_value_start))
                                                  : QVariant());
                continue;
            }
            const int length = lengths[i];
            if (size_t(length) + 8 >= kBindSize)
                return fail("a value is too long");
            const QByteArray value(bound[i].get(), length);
            if (length == 0)
                row << QVariant();
            else if (isInteger(column->col_type))
                row << QVariant(value.toLongLong());
            else
                row << QVariant(QString::fromUtf8(value));
        }
        if (!writer.send(row))
            return fail("cannot write");
    }
    writer.end();
    out.flush();
    mdb_free_tabledef(table);
    mdb_close(mdb);
    return 0;
}
