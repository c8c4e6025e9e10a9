#pragma once
#include "store/recordview.h"

#include <vector>

// The rows a read-only search of a plain diary finds, in number order.
inline std::vector<RowSummary> searchRows(const QString &diaryPath, const SearchTerms &terms)
{
    RecordView view;
    view.setDatabasePath(diaryPath);
    view.setPassword({});
    view.setReadOnly(true);
    view.setRecordSource(RecordSource::search(terms).orderedBy(Field::ID));
    view.refresh();
    return view.summaries(0, view.rowCount());
}
