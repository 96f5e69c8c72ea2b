// The rows the grid shows, walked in their order into plain rows: what the
// exports write.

#include "widgets/grid/GridModel.h"

#include <functional>

QList<QVariantList> GridModel::flatten(const QList<int>& columns, std::vector<quint8>* layout) const
{
    QList<QVariantList> out;
    out.reserve(static_cast<qsizetype>(m_nodes.size()));
    if (layout) {
        layout->clear();
        layout->reserve(m_nodes.size());
    }
    const int width = static_cast<int>(columns.size());
    std::function<void(int, int)> walk = [&](int first, int count) {
        for (int n = first; n < first + count; ++n) {
            const Node& node = m_nodes[static_cast<size_t>(n)];
            QVariantList row;
            row.reserve(width);
            switch (node.nodeKind()) {
            case RecordNode:
                for (int c : columns) {
                    const QVariant v = recordValue(node.ref, c);
                    row << (m_columns.at(c).checkBox ? QVariant(Query::text(v)) : v);
                }
                break;
            case GroupNode:
                row << groupText(createIndex(rowOf(n), 0, quintptr(n + 1)));
                while (row.size() < width) row << QVariant();
                break;
            case DetailHeaderNode:
                for (int k = 0; k < width; ++k) row << (k < m_detailColumns.size() ? QVariant(m_detailColumns.at(k).caption) : QVariant());
                break;
            case DetailNode:
                for (int k = 0; k < width; ++k) row << detailValue(node.ref, k);
                break;
            }
            out << row;
            if (layout)
                layout->push_back(node.nodeKind() == RecordNode   ? FlatRecord
                                  : node.nodeKind() == DetailNode ? FlatDetail
                                                            : FlatCaption);
            if (node.childCount > 0) walk(node.firstChild, node.childCount);
        }
    };
    walk(0, m_rootCount);
    return out;
}
