#pragma once

// Before the sign-in window: when the database cannot be opened, says why once,
// offering 退出 and, where a backup helps, 从备份恢复. True when it opens.
bool CheckDatabaseAtStart();
