#pragma once
// Passwords are stored as salted Argon2id hashes and checked in code.

#include <QString>

QString HashPassword(const QString& password);
// True when password matches the stored hash. An empty stored value stands for
// "no password", so only the empty password matches it.
bool VerifyPassword(const QString& stored, const QString& password);
