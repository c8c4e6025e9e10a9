/*
 * Groups the four record views of an entry window: one for the entries and three that supply
 * picker values. All four are parented to the owner and are configured, given sources and
 * refreshed together.
 */
#include "entryviews.h"

#include "core/sharedstate.h"
#include "platform/binding.h"
#include "store/recordsource.h"
#include "store/recordview.h"

EntryViews::EntryViews(QObject *owner)
    : Data1(new RecordView(owner)), Data2(new RecordView(owner)), Data3(new RecordView(owner)),
      Data4(new RecordView(owner))
{
}

void EntryViews::bindPickers(QComboBox *title, QComboBox *key1, QComboBox *key2, RecordView *edited)
{
    // Each picker writes its field into `edited` and lists the values held in its own view: titles
    // from Data2, the two keys from Data3 and Data4.
    Binding::bindPicker(title, edited, Field::Title, Data2);
    Binding::bindPicker(key1, edited, Field::Key1, Data3);
    Binding::bindPicker(key2, edited, Field::Key2, Data4);
}

void EntryViews::setSources(const SharedState &state, const RecordSource &entries)
{
    for (RecordView *view : views())
        state.configure(view);
    Data1->setRecordSource(entries);
    Data2->setRecordSource(RecordSource::distinctValues(Field::Title));
    Data3->setRecordSource(RecordSource::distinctValues(Field::Key1));
    Data4->setRecordSource(RecordSource::distinctValues(Field::Key2));
}

void EntryViews::refreshViews()
{
    for (RecordView *view : views())
        view->refresh();
}
