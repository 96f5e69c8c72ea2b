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
// The folder holding the two templates: the program's own (the build, a portable
// copy), else the delivered files of an installed program (share/tallyfern).
QString ImportTemplateFolder();
// The same template as an Excel 2007+ workbook, shipped beside it.
QString ImportTemplateXlsxName(ImportKind kind);
// Writes the template workbook: one sheet holding the title row only, an
// Excel 2007+ workbook when the path ends in .xlsx, else Excel 97-2003.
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
// The whole run is one transaction (inside a caller's transaction the rows
// simply join it): commit() stores every row at once, cancel() none of them.
// The stored keys are read once. When the database drops the transaction with a
// failed row (the shared store always does), the rows before it are run again in
// a new transaction, and on the shared store each row from then on under a
// savepoint of its own, so the counts always say what is stored.
class TImportRun
{
public:
    explicit TImportRun(ImportKind kind);
    ~TImportRun(); // commits an unfinished run
    TImportRun(const TImportRun&) = delete;
    TImportRun& operator=(const TImportRun&) = delete;

    void add(QStringList cells);
    // Stores the run; false (reported) when the commit failed, and then nothing
    // of it is stored and the counts are zero. The run ends either way.
    bool commit();
    // Stores nothing of the run (a caller's transaction is left to the caller).
    void cancel();

    int succeeded() const { return m_success; }
    int duplicates() const { return m_duplicate; }

private:
    using Key = std::pair<QString, QString>;
    struct Row
    {
        QStringList cells;
        bool failed = false; // reported once, never run again
    };
    enum class Outcome
    {
        Done, // stored, a duplicate, or failed with the transaction still there
        Lost, // the transaction went with the failure
    };
    Key keyOf(const QStringList& cells) const;
    const QString& nameOf(const QStringList& cells) const;
    bool ready();
    bool loadKeys();
    bool open();
    Outcome run(Row& row);
    void runAgain();
    bool insert(const QStringList& cells);
    void finalize();

    ImportKind m_kind;
    int m_fields;
    QSet<Key> m_stored; // the keys stored before the run
    QSet<Key> m_keys;   // and those the run inserted
    bool m_keysLoaded = false;
    sqlite3_stmt* m_insert = nullptr;
    bool m_shared = false;        // on the shared store: one statement a row through the helpers
    bool m_rowSavepoints = false; // each row under a savepoint (the shared store after a failure)
    bool m_open = false;          // the run's rows are in a transaction
    bool m_ownTransaction = false;
    bool m_ended = false;
    QList<Row> m_rows; // every row of the run, for a rerun
    int m_success = 0;
    int m_duplicate = 0;
};
