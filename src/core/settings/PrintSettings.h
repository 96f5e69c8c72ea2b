#pragma once
// The print settings: row 1 of tb_Setting and its copy in AppState::Setting.

#include "core/base/Records.h"

// Loads row 1 of tb_Setting into AppState::Setting. Without the row (or when it
// cannot be read) the record keeps what it has and the answer is false.
bool InitSetting();
// Writes the record into row 1 of tb_Setting; true when the row was changed.
bool SaveSetting(const TSetting& setting);
