#pragma once
// Students and fee items entered in bulk from the rows of a workbook.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <utility>

struct sqlite3_stmt;
struct WorkbookSheet;

enum class ImportKind
{
    Students,
    Products
};

// Captions of the template's title row, in the order the cells of a row are read:
// School … Classroom for students, Code … Remark for fee items.
QStringList ImportColumns(ImportKind kind);
// File name of the template shipped in the program's folder.
QString ImportTemplateName(ImportKind kind);
// Writes the template workbook: one sheet holding the title row only.
bool WriteImportTemplate(ImportKind kind, const QString& path, QString* error);

// What an import window stages from a sheet: its first row as the title row and
// every later row that holds something (not only blanks) in the imported columns,
// in the sheet's order. Columns count up to the title row's last caption, and
// never fewer than the `fields` imported when the sheet has them; cells beyond
// are left out, so a stray cell far to the right or below adds nothing. Rows hold
// their cells up to the last one given (read missing ones as empty).
struct ImportRows
{
    int columns = 0;
    QStringList title;
    QList<QStringList> rows;
};
ImportRows StagingRows(const WorkbookSheet& sheet, int fields);

// One import run. A row gives the cells of the mapped columns in order (missing
// cells read as empty); cells are stored exactly as they stand. A row is a
// duplicate when its name is blank after trimming, or when a stored record, or a
// row inserted earlier in the run, has the same class and name (students; the
// school is not compared) or the same code and name (fee items). Every other row
// is inserted; an insert that fails is reported and counted nowhere.
//
// The stored keys are read once, and inserts are grouped into batches, each one
// transaction. End a batch with commit() before the event loop runs, so that no
// other statement joins it. When the database drops a batch (its commit fails, or
// an error rolls the whole transaction back), the rows of that batch are run
// again one statement each, so the counts always say what is stored.
class TImportRun
{
public:
    explicit TImportRun(ImportKind kind);
    ~TImportRun(); // commits an open batch
    TImportRun(const TImportRun&) = delete;
    TImportRun& operator=(const TImportRun&) = delete;

    void add(QStringList cells);
    void commit();

    int succeeded() const { return m_success; }
    int duplicates() const { return m_duplicate; }

private:
    using Key = std::pair<QString, QString>;
    Key keyOf(const QStringList& cells) const;
    const QString& nameOf(const QStringList& cells) const;
    bool ready();
    bool loadKeys();
    bool insert(const QStringList& cells);
    void dropBatch();
    void finalize();

    ImportKind m_kind;
    int m_fields;
    QSet<Key> m_keys;
    bool m_keysLoaded = false;
    sqlite3_stmt* m_insert = nullptr;
    bool m_shared = false; // on the shared store: one statement a row through the helpers
    bool m_useBatches = true; // off once a batch was dropped: one statement a row from then on
    bool m_inBatch = false;
    QList<QStringList> m_batchRows; // rows of the open batch, for a rerun
    QList<Key> m_batchKeys;         // keys inserted in the open batch
    int m_batchSuccess = 0;
    int m_batchDuplicate = 0;
    int m_success = 0;
    int m_duplicate = 0;
};
