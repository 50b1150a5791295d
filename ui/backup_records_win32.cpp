// The backup store's side of the settings page's list: the process-wide store's records as rows
// and the restore of one of them, run on the list's jobs.
#include "ui/backup_records.h"

#include "registry/backup_store.h"

namespace backuprecords {

std::vector<Row> readStoreRows() {
    std::vector<Row> rows;
    for (const BackupRecord& record : backupStore().records())
        rows.push_back(makeRow(record.root == RegRoot::LocalMachine, record.subKey, record.valueName,
                               record.type, record.data, record.root == RegRoot::Users));
    return rows;
}

bool restoreStoreRow(const Row& row) {
    BackupRecord which;
    which.root = row.users ? RegRoot::Users : row.localMachine ? RegRoot::LocalMachine : RegRoot::CurrentUser;
    which.subKey = row.subKey;
    which.valueName = row.valueName;
    return backupStore().restoreOne(which);
}

} // namespace backuprecords
