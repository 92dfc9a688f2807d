// RowStore copies every cell out of SQLite into its own arena: every value
// must read back exactly as SQLite gave it (integers at the edges of their
// range, reals bit for bit, texts with a byte order mark or a NUL, blobs),
// and rows inserted or removed anywhere must keep every other row in order.
#include "store/values/rowstore.h"

#include <QTest>

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// One row of one column from "select ?", the parameter bound by `bind`.
template<typename Bind>
void appendOne(sqlite3 *db, RowStore &rows, Bind bind)
{
    // A fresh statement for each cell, so what is bound needs to live only until the finalize
    // below.
    sqlite3_stmt *st = nullptr;
    QCOMPARE(sqlite3_prepare_v2(db, "select ?", -1, &st, nullptr), SQLITE_OK);
    bind(st);
    QCOMPARE(sqlite3_step(st), SQLITE_ROW);
    // Has to run while the statement stands on its row, after the step and before finalize.
    // Finalizing frees SQLite's column memory, so later reads can rely only on what the store has
    // copied.
    rows.appendFrom(st);
    sqlite3_finalize(st);
}

} // namespace

class TestRowStore : public QObject {
    Q_OBJECT

private slots:
    void everyStorageClassReadsBackExactly()
    {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(":memory:", &db), SQLITE_OK);
        RowStore rows(1);
        const std::int64_t integers[] = {0,
                                         -1,
                                         1,
                                         127,
                                         128,
                                         -128,
                                         -129,
                                         8388607,
                                         -8388609,
                                         std::int64_t(1) << 31,
                                         -(std::int64_t(1) << 40),
                                         (std::int64_t(1) << 60) - 1,
                                         std::int64_t(1) << 60,
                                         -(std::int64_t(1) << 60),
                                         -(std::int64_t(1) << 60) - 1,
                                         std::numeric_limits<std::int64_t>::max(),
                                         std::numeric_limits<std::int64_t>::min()};
        for (std::int64_t v : integers)
            appendOne(db, rows, [&](sqlite3_stmt *st) { sqlite3_bind_int64(st, 1, v); });
        const double reals[] = {0.1, -0.0, 1e300, std::numeric_limits<double>::denorm_min()};
        for (double v : reals)
            appendOne(db, rows, [&](sqlite3_stmt *st) { sqlite3_bind_double(st, 1, v); });
        const std::string text("\xEF\xBB\xBF"
                               "工资\0尾",
                               13);
        appendOne(db, rows,
                  [&](sqlite3_stmt *st) { sqlite3_bind_text(st, 1, text.data(), int(text.size()), SQLITE_TRANSIENT); });
        appendOne(db, rows, [&](sqlite3_stmt *st) { sqlite3_bind_text(st, 1, "", 0, SQLITE_STATIC); });
        const char blob[] = {'\0', '\x7f', '\xff', '\x80'};
        appendOne(db, rows, [&](sqlite3_stmt *st) { sqlite3_bind_blob(st, 1, blob, sizeof blob, SQLITE_STATIC); });
        appendOne(db, rows, [&](sqlite3_stmt *st) { sqlite3_bind_null(st, 1); });
        sqlite3_close(db);

        // A copy through copyRow() must keep the same values.
        RowStore copy(1);
        for (int r = 0; r < rows.rowCount(); ++r) {
            copy.insertBlank(r);
            copy.copyRow(r, rows, r, {true});
        }
        for (const RowStore *store : {&rows, &copy}) {
            int r = 0;
            for (std::int64_t v : integers) {
                const CellView c = store->cell(r++, 0);
                QCOMPARE(c.type, CellView::Integer);
                QCOMPARE(c.integer(), v);
                QCOMPARE(c.toVariant(), QVariant(qlonglong(v)));
            }
            for (double v : reals) {
                const CellView c = store->cell(r++, 0);
                QCOMPARE(c.type, CellView::Real);
                const double got = c.real();
                QCOMPARE(std::memcmp(&got, &v, sizeof v), 0);
            }
            CellView c = store->cell(r++, 0);
            QCOMPARE(c.type, CellView::Text);
            QCOMPARE(std::string(c.bytes), text);
            c = store->cell(r++, 0);
            QCOMPARE(c.type, CellView::Text);
            QVERIFY(c.bytes.empty());
            c = store->cell(r++, 0);
            QCOMPARE(c.type, CellView::Blob);
            QCOMPARE(std::string(c.bytes), std::string(blob, sizeof blob));
            QVERIFY(store->cell(r++, 0).isNull());
            QCOMPARE(store->rowCount(), r);
        }
    }

    // Cells of every kind side by side, texts around the length that still
    // fits the cell's first byte; a row partly replaced keeps the rest.
    void aRowOfMixedCellsReadsBackInEveryColumn()
    {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(":memory:", &db), SQLITE_OK);
        sqlite3_stmt *st = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db, "select 300, ?1, null, 2.5, ?2, ?3, -5, ?4", -1, &st, nullptr), SQLITE_OK);
        // 70000 is more than 16 bits can count, so the last column also tests a long length. The
        // strings are bound as static and must therefore outlive the statement.
        const std::string t30(30, 'a'), t31(31, 'b'), big(70000, 'c');
        const std::string blob(200, '\xff');
        sqlite3_bind_text(st, 1, t31.data(), int(t31.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 2, t30.data(), int(t30.size()), SQLITE_STATIC);
        sqlite3_bind_blob(st, 3, blob.data(), int(blob.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 4, big.data(), int(big.size()), SQLITE_STATIC);
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        RowStore rows(8);
        rows.appendFrom(st);
        // Reading a row does not use it up, so one step can fill two equal rows. Row 1 is changed
        // later while row 0 shows that its neighbour stays as it was.
        rows.appendFrom(st);
        // Only column 0 differs between the rows, so its expected value is passed in; the other
        // seven are the same for each row checked.
        auto check = [&](int r, std::int64_t first) {
            QCOMPARE(rows.cell(r, 0).integer(), first);
            QCOMPARE(std::string(rows.cell(r, 1).bytes), t31);
            QVERIFY(rows.cell(r, 2).isNull());
            QCOMPARE(rows.cell(r, 3).real(), 2.5);
            QCOMPARE(std::string(rows.cell(r, 4).bytes), t30);
            QCOMPARE(rows.cell(r, 5).type, CellView::Blob);
            QCOMPARE(std::string(rows.cell(r, 5).bytes), blob);
            QCOMPARE(rows.cell(r, 6).integer(), -5);
            QCOMPARE(std::string(rows.cell(r, 7).bytes), big);
        };
        check(0, 300);
        sqlite3_finalize(st);
        QCOMPARE(sqlite3_prepare_v2(db, "select 7", -1, &st, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        // One entry for each column of the store: the statement column to take, or -1 to keep the
        // cell. Here column 0 changes from 300 to 7 and the other seven stay.
        rows.assignFrom(1, st, {0, -1, -1, -1, -1, -1, -1, -1});
        check(0, 300);
        check(1, 7);
        // A column read top to bottom, past a row of NULLs, is what cell() reads.
        rows.insertBlank(1);
        // The blank row went in at 1, so the store now holds the 300 row, a row of NULLs and the 7
        // row, moved down to index 2. Each column is read across all three.
        for (int c = 0; c < 8; ++c) {
            CellView column[3];
            rows.cells(0, 3, c, column);
            for (int r = 0; r < 3; ++r) {
                const CellView one = rows.cell(r, c);
                QCOMPARE(column[r].type, one.type);
                QVERIFY(column[r].bytes == one.bytes);
                QCOMPARE(column[r].bits, one.bits);
            }
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
    }

    // A blob larger than the arena's blocks, between small rows, and rows
    // after it: each reads back whole.
    void aHugeCellKeepsItsNeighbours()
    {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(":memory:", &db), SQLITE_OK);
        RowStore rows(1);
        // 9 << 20 is 9437184 bytes.
        const std::string huge(std::size_t(9) << 20, 'h');
        for (int i = 0; i < 3; ++i) {
            appendOne(db, rows, [&](sqlite3_stmt *st) { sqlite3_bind_int64(st, 1, i); });
            appendOne(db, rows, [&](sqlite3_stmt *st) {
                sqlite3_bind_blob(st, 1, huge.data(), int(huge.size()), SQLITE_STATIC);
            });
        }
        // These land at rows 6 to 1005, after the three pairs, and hold 100 to 1099.
        for (int i = 0; i < 1000; ++i)
            appendOne(db, rows, [&](sqlite3_stmt *st) { sqlite3_bind_int64(st, 1, 100 + i); });
        // Numbers sit at even rows and blobs at odd ones: for i = 2, row 4 holds 2 and row 5 the
        // blob.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(rows.cell(2 * i, 0).integer(), std::int64_t(i));
            QVERIFY(rows.cell(2 * i + 1, 0).bytes == huge);
        }
        for (int i = 0; i < 1000; ++i)
            QCOMPARE(rows.cell(6 + i, 0).integer(), std::int64_t(100 + i));
        sqlite3_close(db);
    }

    // Short texts that repeat (dates, items) are kept once and shared: each
    // must still read back as the text it was, with its class, past the
    // number of texts shared, after clear() and when copied to another store.
    void repeatedTextsReadBackAsTheyWere()
    {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(":memory:", &db), SQLITE_OK);
        sqlite3_stmt *st = nullptr;
        // The first two columns hold the same bytes, once as text and once as blob, so sharing by
        // bytes alone would give one of them the wrong class.
        QCOMPARE(sqlite3_prepare_v2(db, "select ?1, cast(?1 as blob), ?2, ?3", -1, &st, nullptr), SQLITE_OK);
        auto text = [](int i) {
            // Lengths 1 to 33 around the shared ones, with a NUL now and then.
            std::string t = std::to_string(i % 70001);
            // resize() both pads and cuts: 5 gives "5xxxxx", 7 gives "7" and seven NULs, and 33 is
            // cut to "3".
            t.resize(std::size_t(1 + i % 33), i % 7 ? 'x' : '\0');
            return t;
        };
        RowStore rows(4);
        // The second pass fills the same store after clear(), so anything left over from the first
        // would show.
        for (int pass = 0; pass < 2; ++pass) {
            const int n = 150000;
            for (int i = 0; i < n; ++i) {
                // u stays the same for three rows running, a repeat close by, and v is always one
                // byte longer than u.
                const std::string t = text(i), u = text(i / 3), v = u + '.';
                sqlite3_bind_text(st, 1, t.data(), int(t.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(st, 2, u.data(), int(u.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(st, 3, v.data(), int(v.size()), SQLITE_TRANSIENT);
                QCOMPARE(sqlite3_step(st), SQLITE_ROW);
                rows.appendFrom(st);
                // A statement that has been stepped must be reset before it can be bound again.
                sqlite3_reset(st);
            }
            RowStore copy(4);
            copy.insertBlank(0);
            // The target store has never seen these texts, so it cannot refer to them by anything
            // that belongs to the source. Row 149999 has text(49999) in column 2.
            copy.copyRow(0, rows, n - 1, {true, true, true, true});
            QCOMPARE(copy.cell(0, 2).bytes, std::string_view(text((n - 1) / 3)));
            // The last column read top to bottom steps over the shared texts before it.
            std::vector<CellView> last(static_cast<std::size_t>(n));
            rows.cells(0, n, 3, last.data());
            // text() depends on i alone, so the expected values are made again here and not kept
            // from the first loop.
            for (int i = 0; i < n; ++i) {
                const std::string t = text(i), u = text(i / 3);
                QVERIFY2(last[std::size_t(i)].bytes == u + '.', qPrintable(QString::number(i)));
                const CellView a = rows.cell(i, 0), b = rows.cell(i, 1), c = rows.cell(i, 2);
                QVERIFY2(a.type == CellView::Text && a.bytes == t, qPrintable(QString::number(i)));
                QVERIFY2(b.type == CellView::Blob && b.bytes == t, qPrintable(QString::number(i)));
                QVERIFY2(c.type == CellView::Text && c.bytes == u, qPrintable(QString::number(i)));
            }
            rows.clear();
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
    }

    // Inserts and removals at random places, the front and the end, against a plain vector of what each row holds.
    // The spare pages a read list gives back are the unused end of its last
    // block only: every row reads back, and rows added after it (over the
    // pages given back) too, whenever it is asked for.
    void spareGivenBackKeepsEveryRow()
    {
        RowStore rows(2);
        auto text = [](int i) { return std::to_string(i) + std::string(120, char('a' + i % 26)); };
        auto add = [&](int i) {
            const std::string t = text(i);
            rows.appendRow({CellView::ofInteger(i), CellView{CellView::Text, t, 0}});
        };
        int added = 0;
        for (const int upTo : {10, 60000, 60001, 90000}) {
            for (; added < upTo; ++added)
                add(added);
            rows.releaseSpare();
        }
        QCOMPARE(rows.rowCount(), added);
        for (int r = 0; r < added; ++r) {
            QCOMPARE(rows.cell(r, 0).integer(), r);
            QCOMPARE(std::string(rows.cell(r, 1).bytes), text(r));
        }
    }

    // Inserts and removals at random places, the front and the end, against a plain vector of what each row holds.
    void insertAndRemoveKeepTheOrderAcrossBlocks()
    {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(":memory:", &db), SQLITE_OK);
        sqlite3_stmt *st = nullptr;
        // The second column is the negative of the first, so cells swapped between rows or columns
        // are noticed.
        QCOMPARE(sqlite3_prepare_v2(db, "select ?, -?", -1, &st, nullptr), SQLITE_OK);
        RowStore rows(2);
        // The expected contents: a number for a filled row, nullopt for a blank one. Each change
        // to the store has to be made here too, at the same index.
        std::vector<std::optional<std::int64_t>> model;
        auto append = [&](std::int64_t v) {
            sqlite3_bind_int64(st, 1, v);
            sqlite3_bind_int64(st, 2, v);
            QCOMPARE(sqlite3_step(st), SQLITE_ROW);
            rows.appendFrom(st);
            sqlite3_reset(st);
            model.push_back(v);
        };
        // 12295 rows, three times 4096 and 7 more, so the fixed positions around 4096 and 8192
        // below lie well inside.
        for (int i = 0; i < 3 * 4096 + 7; ++i)
            append(i);
        // The fixed seed makes each run take the same steps, so a failure can be repeated.
        std::mt19937 rng(17);
        // Far above the first 12295 values, so a newly assigned row cannot be mistaken for an old
        // one.
        std::int64_t next = 1000000;
        for (int step = 0; step < 400; ++step) {
            const int n = int(model.size());
            const int edges[] = {0, n, 4095, 4096, 4097, 8191, 8192, n - 1};
            // Every third step takes one of the fixed edges, the others any place from 0 to n. n
            // itself is allowed because inserting there appends.
            int at = step % 3 ? int(rng() % std::uint32_t(n + 1)) : edges[rng() % std::size(edges)];
            // Needed for the edges: 8192 may lie past the end of a shorter store, and n - 1 is -1
            // when it is empty.
            at = std::clamp(at, 0, n);
            if (rng() % 2 && n > 0) {
                // A removal needs a row that exists, so n, valid for an insert, is moved back to
                // the last row.
                at = std::min(at, n - 1);
                rows.remove(at);
                model.erase(model.begin() + at);
            } else {
                rows.insertBlank(at);
                model.insert(model.begin() + at, std::nullopt);
                // About half of the new rows are filled at once, both columns from the statement;
                // the others stay blank and must read as NULL.
                if (rng() % 2) {
                    const std::int64_t v = next++;
                    sqlite3_bind_int64(st, 1, v);
                    sqlite3_bind_int64(st, 2, v);
                    QCOMPARE(sqlite3_step(st), SQLITE_ROW);
                    rows.assignFrom(at, st, {0, 1});
                    sqlite3_reset(st);
                    model[std::size_t(at)] = v;
                }
            }
            // A full comparison walks some 12000 rows, so it is made every 20 steps and after the
            // last one.
            if (step % 20 == 0 || step == 399) {
                QCOMPARE(rows.rowCount(), int(model.size()));
                for (int r = 0; r < int(model.size()); ++r) {
                    const CellView a = rows.cell(r, 0);
                    const CellView b = rows.cell(r, 1);
                    if (!model[std::size_t(r)]) {
                        QVERIFY2(a.isNull() && b.isNull(), qPrintable(QString::number(r)));
                    } else {
                        QCOMPARE(a.integer(), *model[std::size_t(r)]);
                        QCOMPARE(b.integer(), -*model[std::size_t(r)]);
                    }
                }
            }
        }
        // Down to nothing and up again.
        while (rows.rowCount() > 0)
            rows.remove(rows.rowCount() - 1);
        // The loop above emptied only the store, so the model is cleared to match before append()
        // adds to both.
        model.clear();
        append(42);
        rows.insertBlank(0);
        QVERIFY(rows.cell(0, 0).isNull());
        QCOMPARE(rows.cell(1, 0).integer(), 42);
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
};

QTEST_GUILESS_MAIN(TestRowStore)
#include "tst_rowstore.moc"
