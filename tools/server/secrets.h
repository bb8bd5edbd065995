// SPDX-License-Identifier: GPL-3.0-or-later
// The teacher's password and the session tokens, with libsodium: passwords kept only as
// Argon2id hashes, tokens random and kept only as hashes, compared in constant time.
#pragma once

#include <string>

// False when libsodium cannot start (no source of randomness).
bool start_secrets();
// An Argon2id hash in libsodium's text form; empty when memory ran out.
std::string hash_password(const std::string& password);
bool password_matches(const std::string& hash, const std::string& password);
// `bytes` random bytes as lower-case hex.
std::string random_token(size_t bytes = 32);
// A token as the database keeps it: a one-way hash, hex.
std::string token_hash(const std::string& token);
bool same_secret(const std::string& a, const std::string& b);
// A class code: letters and digits that cannot be misread for one another (no O and 0, no I
// and 1), easy for a teacher to read out.
std::string random_class_code();
constexpr size_t CLASS_CODE_LENGTH = 6;
bool looks_like_class_code(const std::string& text);
// Shortest password the server takes.
constexpr size_t MIN_PASSWORD_LENGTH = 8;
