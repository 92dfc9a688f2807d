/*
 * Opens an Access file through libmdb and hands out its rows as JetCells. The constructor turns
 * away by its header what is not such a file before libmdb sees it, then collects the names of the
 * user tables from the catalogue. table() finds a table and its columns, and next() walks its
 * rows, decoding from the page bytes in libmdb's buffer. The Tables of a file share its one
 * MdbHandle, so no Table may outlive its JetFile.
 */
#include "jetfile.h"

#include "jettext.h"
#include "store/messages/message.h"
#include "store/values/ledgererror.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

// libmdb's header wraps <glib.h> in extern "C", which C++ cannot take;
// <glib.h> included first makes that inner include a no-op.
#include <glib.h>
#include <mdbtools.h>

namespace {

using Kind = LedgerError::Kind;

// mdb_find_row() leaves flag bits above a row's offset; the low 13 bits hold the offset itself, so
// 0x4f00 becomes 0x0f00.
constexpr int OffsetMask = 0x1fff;

QString quoted(const QString &path) { return QStringLiteral("“%1”").arg(QFileInfo(path).absoluteFilePath()); }

QString typeName(int type)
{
    switch (type) {
    case MDB_BOOL: return LedgerMessages::text(MessageId::JetTypeYesNo);
    case MDB_BYTE: return LedgerMessages::text(MessageId::JetTypeByte);
    case MDB_INT: return LedgerMessages::text(MessageId::JetTypeInteger);
    case MDB_LONGINT: return LedgerMessages::text(MessageId::JetTypeLongInteger);
    case MDB_MONEY: return LedgerMessages::text(MessageId::JetTypeCurrency);
    case MDB_FLOAT: return LedgerMessages::text(MessageId::JetTypeSingle);
    case MDB_DOUBLE: return LedgerMessages::text(MessageId::JetTypeDouble);
    case MDB_DATETIME: return LedgerMessages::text(MessageId::JetTypeDateTime);
    case MDB_BINARY: return LedgerMessages::text(MessageId::JetTypeBinary);
    case MDB_TEXT: return LedgerMessages::text(MessageId::JetTypeText);
    case MDB_OLE: return LedgerMessages::text(MessageId::JetTypeOle);
    case MDB_MEMO: return LedgerMessages::text(MessageId::JetTypeMemo);
    case MDB_REPID: return LedgerMessages::text(MessageId::JetTypeReplicationId);
    case MDB_NUMERIC: return LedgerMessages::text(MessageId::JetTypeDecimal);
    default: return LedgerMessages::text(MessageId::JetTypeNumbered, {QString::number(type)});
    }
}

// Reads a little-endian number from its last byte down: 34 12 gives 0x1234. Fewer than 8 bytes are
// not sign-extended, so signed callers narrow the result: ff ff arrives as 65535 and std::int16_t
// makes it -1.
std::int64_t le(const unsigned char *p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return std::int64_t(v);
}

// libmdb writes its own warnings about a damaged file to standard error,
// in English; the caller reports the fault in Chinese instead. Silences
// standard error while libmdb reads the file's structure.
class QuietStderr {
public:
    // Flushes first so that text already waiting still reaches the real standard error, then
    // points descriptor 2 at /dev/null. That descriptor belongs to the whole process, so keep the
    // object's life short.
    QuietStderr()
    {
        std::fflush(stderr);
        m_saved = ::dup(2);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, 2);
            ::close(null);
        }
    }
    ~QuietStderr()
    {
        // What libmdb left in the buffer must go to /dev/null before descriptor 2 is put back, or
        // it would show up after all.
        std::fflush(stderr);
        if (m_saved >= 0) {
            ::dup2(m_saved, 2);
            ::close(m_saved);
        }
    }
    QuietStderr(const QuietStderr &) = delete;
    QuietStderr &operator=(const QuietStderr &) = delete;

private:
    int m_saved = -1;
};

} // namespace

struct JetFile::Handle {
    MdbHandle *mdb;
};

bool JetFile::looksLikeJet(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(19);
    // The signature is 4 bytes and a 15-character name, 19 in all. The explicit length 4 is needed
    // because the bytes include zeros, at which a plain C string would end.
    return head.size() == 19 && head.startsWith(QByteArray("\x00\x01\x00\x00", 4))
           && (head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB");
}

JetFile::JetFile(const QString &path) : m_path(path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw LedgerError(Kind::FileNotFound, Message{MessageId::FileNotFound, {quoted(path)}});
    if (!info.isFile())
        throw LedgerError(Kind::NotAFile, Message{MessageId::JetNotRegularFile, {quoted(path)}});
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw LedgerError(Kind::ReadOnly, Message{MessageId::FileUnreadable, {quoted(path), file.errorString()}});
    const QByteArray head = file.read(4096);
    const qint64 size = file.size();
    file.close();
    if (!looksLikeJet(path))
        throw LedgerError(Kind::NotALedger, Message{MessageId::JetNotAccess, {quoted(path)}});
    // The version byte lies at offset 0x14, beyond the 19 bytes looksLikeJet() tests; a file that
    // ends before it gets 0xff and is refused as an unknown version.
    const int version = quint8(head.size() > 0x14 ? head[0x14] : 0xff);
    if (version > MDB_VER_ACCDB_2019)
        throw LedgerError(Kind::NotALedger,
                          Message{MessageId::JetUnknownVersion, {quoted(path), QString::number(version)}});
    const qint64 pageSize = version == MDB_VER_JET3 ? 2048 : 4096;
    // The file must be whole pages and at least three of them: 6144 bytes in Jet 3, 12288 in later
    // formats. A copy cut off within a page stops here, before libmdb follows page numbers into
    // it.
    if (size < pageSize * 3 || size % pageSize != 0)
        throw LedgerError(Kind::NotALedger, Message{MessageId::DatabaseTruncated, {quoted(path)}});

    const QuietStderr quiet;
    MdbHandle *mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!mdb)
        throw LedgerError(Kind::NotALedger, Message{MessageId::JetDamaged, {quoted(path)}});
    m_handle = new Handle{mdb};
    if (isJet3())
        m_codePage = JetText::jet3CodePage(m_handle->mdb->f->code_page);
    GPtrArray *catalog = mdb_read_catalog(mdb, MDB_ANY);
    bool hasSystemTable = false;
    if (catalog) {
        for (guint i = 0; i < m_handle->mdb->num_catalog; ++i) {
            const auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(m_handle->mdb->catalog, i));
            if (entry->object_type != MDB_TABLE)
                continue;
            const QString name = QString::fromUtf8(entry->object_name);
            // Looked for before the filter below drops system tables: a catalogue without
            // MSysObjects counts as damaged or encrypted, even if libmdb returned one.
            if (name.compare(QLatin1String("MSysObjects"), Qt::CaseInsensitive) == 0)
                hasSystemTable = true;
            if (!mdb_is_system_table(const_cast<MdbCatalogEntry *>(entry)) && !name.startsWith(QLatin1String("MSys"))
                && !name.startsWith(QLatin1String("f_")))
                m_tables << name;
        }
    }
    // The destructor does not run for an object whose constructor throws, so the handle is closed
    // and deleted by hand.
    if (!catalog || !hasSystemTable) {
        mdb_close(mdb);
        delete m_handle;
        m_handle = nullptr;
        throw LedgerError(Kind::NotALedger, Message{MessageId::JetDamagedOrEncrypted, {quoted(path)}});
    }
}

JetFile::~JetFile()
{
    if (m_handle)
        mdb_close(m_handle->mdb);
    delete m_handle;
}

bool JetFile::isJet3() const { return m_handle->mdb->f->jet_version == MDB_VER_JET3; }

QString JetFile::formatName() const
{
    switch (m_handle->mdb->f->jet_version) {
    case MDB_VER_JET3: return LedgerMessages::text(MessageId::JetFormat97);
    case MDB_VER_JET4: return LedgerMessages::text(MessageId::JetFormat2000);
    default: return LedgerMessages::text(MessageId::JetFormat2007);
    }
}

void JetFile::fail(const QString &what) const
{
    throw LedgerError(Kind::NotALedger, Message{MessageId::JetDamagedBecause, {quoted(m_path), what}});
}

// Searches the catalogue, not m_tables, so system tables can be opened too. An absent name gives
// nullptr; a table that is there but cannot be read throws. The Table takes over def and frees it
// in its destructor.
std::unique_ptr<JetFile::Table> JetFile::table(const QString &name)
{
    for (guint i = 0; i < m_handle->mdb->num_catalog; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(m_handle->mdb->catalog, i));
        if (entry->object_type != MDB_TABLE
            || QString::fromUtf8(entry->object_name).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const QuietStderr quiet;
        MdbTableDef *def = mdb_read_table(entry);
        if (!def || !mdb_read_columns(def)) {
            if (def)
                mdb_free_tabledef(def);
            fail(LedgerMessages::text(MessageId::JetCannotReadTableDesign, {name}));
        }
        mdb_rewind_table(def);
        return std::unique_ptr<Table>(new Table(this, def, QString::fromUtf8(entry->object_name)));
    }
    return nullptr;
}

JetFile::Table::Table(JetFile *file, S_MdbTableDef *table, const QString &name)
    : m_file(file), m_table(table), m_name(name)
{
    for (guint i = 0; i < table->num_cols; ++i) {
        const auto *col = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i));
        Column c;
        // Jet 3 names were decoded by libmdb in its default code page;
        // our code page is taken from the raw bytes again.
        c.name = QString::fromUtf8(col->name);
        // The name is decoded again only if every character fits Latin-1, since toLatin1() puts a
        // substitute for others. With code page 936, ÊÕ goes back to the bytes ca d5 and becomes
        // 收.
        if (file->isJet3()) {
            QByteArray raw = c.name.toLatin1();
            if (QString::fromLatin1(raw) == c.name)
                c.name = JetText::fromCodePage(raw.constData(), int(raw.size()), file->codePage()).text;
        }
        c.type = col->col_type;
        c.typeName = typeName(col->col_type);
        m_columns.push_back(c);
    }
    m_fields.resize(sizeof(MdbField) * std::max<guint>(table->num_cols, 1));
}

JetFile::Table::~Table() { mdb_free_tabledef(m_table); }

// Gives -1 for a missing column, which next() accepts in wanted and answers with an empty cell.
int JetFile::Table::columnIndex(const QString &name) const
{
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

qint64 JetFile::Table::recordedRows() const { return m_table->num_rows; }

// Steps to the next row and fills one cell per entry of wanted, in that order. Returns false when
// there are no more rows, and then leaves cells as it was.
bool JetFile::Table::next(const std::vector<int> &wanted, std::vector<JetCell> &cells)
{
    if (m_table->num_cols == 0 || !mdb_fetch_row(m_table))
        return false;
    MdbHandle *mdb = m_file->m_handle->mdb;
    // libmdb has just cracked this row on the page in pg_buf; crack it again
    // to learn what its bound values cannot say: NULL against '' and where
    // each raw value lies.
    int start = 0;
    size_t size = 0;
    // mdb_fetch_row() has already moved cur_row on, so the row just read is the one before it.
    if (mdb_find_row(mdb, int(m_table->cur_row) - 1, &start, &size) != 0)
        m_file->fail(LedgerMessages::text(MessageId::JetCannotReadRow, {m_name}));
    auto *fields = reinterpret_cast<MdbField *>(m_fields.data());
    const int count = mdb_crack_row(m_table, start & OffsetMask, size, fields);
    if (count < int(m_table->num_cols))
        m_file->fail(LedgerMessages::text(MessageId::JetCannotReadRow, {m_name}));
    cells.resize(wanted.size());
    for (std::size_t w = 0; w < wanted.size(); ++w) {
        const int column = wanted[w];
        cells[w] = JetCell();
        if (column < 0)
            continue;
        for (int f = 0; f < count; ++f)
            if (fields[f].colnum == column) {
                cells[w] = decode(column, fields[f].is_null, fields[f].start, fields[f].siz);
                break;
            }
    }
    return true;
}

// Fetches the raw bytes of a memo. The field starts with a 32-bit word whose top two bits choose
// the storage and whose lower 30 are the length. The next word addresses the long value, with the
// row number in the low byte and the page above it: 0x1203 is row 3 of page 0x12.
QByteArray JetFile::Table::memoBytes(int start, int size)
{
    MdbHandle *mdb = m_file->m_handle->mdb;
    if (size < MDB_MEMO_OVERHEAD)
        return {};
    const unsigned char *p = mdb->pg_buf + start;
    const std::uint32_t header = std::uint32_t(le(p, 4));
    const std::uint32_t length = header & 0x3fffffff;
    if (header & 0x80000000u) // kept in the row itself
        return QByteArray(reinterpret_cast<const char *>(p + MDB_MEMO_OVERHEAD), size - MDB_MEMO_OVERHEAD);
    int pgRow = int(le(p + 4, 4));
    void *buf = nullptr;
    int off = 0;
    size_t len = 0;
    if (header & 0x40000000u) { // one row on a long-value page
        if (mdb_find_pg_row(mdb, pgRow, &buf, &off, &len) != 0)
            m_file->fail(LedgerMessages::text(MessageId::JetCannotReadMemo, {m_name}));
        return QByteArray(static_cast<const char *>(buf) + off, int(std::min<size_t>(len, length)));
    }
    if ((header & 0xc0000000u) != 0)
        m_file->fail(LedgerMessages::text(MessageId::JetUnknownMemoFormat, {m_name}));
    // A chain of long-value rows, each starting with the next one's address.
    QByteArray bytes;
    // The length is the file's word: room grows with what is really found.
    bytes.reserve(int(std::min<std::uint32_t>(length, 1 << 20)));
    // A damaged chain may lead back into itself through rows that hold only an address; bytes then
    // stops growing, and this count is what ends the loop.
    int guard = 0;
    while (pgRow != 0 && std::uint32_t(bytes.size()) < length) {
        if (mdb_find_pg_row(mdb, pgRow, &buf, &off, &len) != 0 || len < 4 || ++guard > 300000)
            m_file->fail(LedgerMessages::text(MessageId::JetCannotReadMemo, {m_name}));
        const auto *row = static_cast<const unsigned char *>(buf) + off;
        // buf is libmdb's own page buffer, refilled by the next lookup, so the content and the
        // next address are both taken out now. The last row may carry more than is wanted;
        // truncate() below cuts it.
        bytes.append(reinterpret_cast<const char *>(row + 4), int(len - 4));
        pgRow = int(le(row, 4));
    }
    if (std::uint32_t(bytes.size()) < length)
        m_file->fail(LedgerMessages::text(MessageId::JetMemoCutOff, {m_name}));
    bytes.truncate(int(length));
    return bytes;
}

// Turns the raw value at start on the current page into a cell by the column's type. A NULL leaves
// the cell as constructed, and a type without a case is marked Unsupported rather than refused.
JetCell JetFile::Table::decode(int column, bool isNull, int start, int size)
{
    MdbHandle *mdb = m_file->m_handle->mdb;
    const int type = m_columns[std::size_t(column)].type;
    JetCell cell;
    // Has to come before the isNull return: a No is a cleared bit and would otherwise come out as
    // a missing value.
    if (type == MDB_BOOL) {
        // A Yes/No value lives in the null mask: set means Yes.
        cell.kind = JetCell::Bool;
        cell.integer = isNull ? 0 : 1;
        return cell;
    }
    if (isNull)
        return cell;
    const unsigned char *p = mdb->pg_buf + start;
    // The fixed-size types below go through this before p is read, so a field running past the end
    // of the page throws instead of reading beyond it.
    auto need = [&](int bytes) {
        if (size < bytes || start < 0 || start + bytes > int(mdb->fmt->pg_size))
            m_file->fail(LedgerMessages::text(MessageId::JetValueLengthWrong, {m_name}));
    };
    switch (type) {
    case MDB_BYTE:
        need(1);
        cell.kind = JetCell::Integer;
        cell.integer = p[0];
        break;
    case MDB_INT:
        need(2);
        cell.kind = JetCell::Integer;
        cell.integer = std::int16_t(le(p, 2));
        break;
    case MDB_LONGINT:
        need(4);
        cell.kind = JetCell::Integer;
        cell.integer = std::int32_t(le(p, 4));
        break;
    case MDB_MONEY:
        need(8);
        cell.kind = JetCell::Money;
        // Currency is stored as a whole number of ten-thousandths: 12.5 is 125000. The cell keeps
        // that count, so nothing is rounded here.
        cell.integer = le(p, 8);
        break;
    case MDB_DOUBLE:
    case MDB_DATETIME: {
        need(8);
        const std::uint64_t bits = std::uint64_t(le(p, 8));
        std::memcpy(&cell.real, &bits, 8);
        cell.kind = type == MDB_DOUBLE ? JetCell::Double : JetCell::Date;
        break;
    }
    case MDB_FLOAT: {
        need(4);
        const std::uint32_t bits = std::uint32_t(le(p, 4));
        std::memcpy(&cell.single, &bits, 4);
        cell.kind = JetCell::Single;
        break;
    }
    case MDB_NUMERIC: {
        // A sign byte, then the 128-bit magnitude as four 32-bit words,
        // most significant first, each little-endian.
        need(17);
        cell.kind = JetCell::Decimal;
        cell.negative = (p[0] & 0x80) != 0;
        // Each round moves the earlier words up by 32 bits: words 0, 0, 1, 5 give 1 × 4294967296 +
        // 5 = 4294967301.
        for (int word = 0; word < 4; ++word)
            cell.magnitude = (cell.magnitude << 32) | std::uint32_t(le(p + 1 + 4 * word, 4));
        cell.scale = static_cast<MdbColumn *>(g_ptr_array_index(m_table->columns, guint(column)))->col_scale;
        break;
    }
    case MDB_TEXT:
    case MDB_MEMO: {
        QByteArray bytes;
        if (type == MDB_MEMO)
            bytes = memoBytes(start, size);
        else if (size > 0) {
            need(size);
            bytes = QByteArray(reinterpret_cast<const char *>(p), size);
        }
        const JetText::Decoded d = m_file->isJet3()
                                       ? JetText::fromCodePage(bytes.constData(), int(bytes.size()), m_file->codePage())
                                       : JetText::fromJet4(bytes.constData(), int(bytes.size()));
        // An empty value still becomes a Text cell, with empty text, unlike a NULL, which returned
        // above.
        cell.kind = JetCell::Text;
        cell.text = d.text;
        cell.replaced = d.replaced;
        break;
    }
    default: cell.kind = JetCell::Unsupported; break;
    }
    return cell;
}
