// The operations of software management. Each reports through the action that runs it, and adds up
// to a hundred units of progress.
#pragma once

class ZORInsAction;

// Names every recorded file that is missing, unreadable or no longer what was installed.
void CheckIntegrity(const ZORInsAction& action);

// Makes the installed level final and discards what a return to an older one would need. Where
// InstBkp still holds copies that a rollback could not put back, it deletes them only when
// `delete_unrestored`; otherwise it queues their list and returns false, having changed nothing, or
// refuses in a silent run.
bool CommitLevel(const ZORInsAction& action, bool delete_unrestored);

// Returns to the oldest level that no commit has superseded.
void RollBackLevel(const ZORInsAction& action);
