#pragma once
// The workbook's shared string table: every text cell refers to one entry by index.

#include <QHash>
#include <QList>
#include <QString>

class BiffBuffer;

class SharedStrings
{
public:
    // Index of the text, adding it on first use; counts one more cell that refers to it.
    quint32 indexOf(const QString& text)
    {
        ++m_references;
        const auto it = m_index.constFind(text);
        if (it != m_index.cend()) return it.value();
        const auto index = static_cast<quint32>(m_strings.size());
        m_index.insert(text, index);
        m_strings.append(text);
        return index;
    }
    qsizetype count() const { return m_strings.size(); }

    // Appends SST with its CONTINUE records, then EXTSST. Positions in EXTSST are
    // offsets in `out`, so `out` must start where the workbook stream starts.
    void write(BiffBuffer& out) const;

private:
    QHash<QString, quint32> m_index;
    QList<QString> m_strings;
    quint32 m_references = 0;
};

// SST and EXTSST for these strings in this order, whether or not some repeat; the
// reader uses it to rewrite a workbook's table in a form FreeXL reads.
void WriteSst(BiffBuffer& out, const QList<QString>& strings, quint32 references);
