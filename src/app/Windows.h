#pragma once

// Registers every window the menu can open (WindowRegistry). Idempotent.
void RegisterWindows();
