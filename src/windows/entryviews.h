#pragma once
#include <QList>

class QComboBox;
class QObject;
class RecordSource;
class RecordView;
class SharedState;

// The record views of a window that shows entries: Data1 holds the entries;
// Data2, Data3 and Data4 the titles and keys that its pickers offer.
class EntryViews
{
public:
    RecordView *Data1; // the entries
    RecordView *Data2; // titles
    RecordView *Data3; // search key 1 values
    RecordView *Data4; // search key 2 values

protected:
    explicit EntryViews(QObject *owner);
    QList<RecordView *> views() const { return {Data1, Data2, Data3, Data4}; }
    // The pickers of the title and the two keys; they edit the fields of
    // `edited`, or none when it is null (pickers that only search).
    void bindPickers(QComboBox *title, QComboBox *key1, QComboBox *key2, RecordView *edited);
    // Reads the diary as the shared state says: Data1 the given entries, the
    // others the pickers' values. Nothing is read until the views refresh.
    void setSources(const SharedState &state, const RecordSource &entries);
    void refreshViews(); // throws StoreError
};
