// SPDX-License-Identifier: GPL-3.0-or-later
#include "secrets.h"

#include <sodium.h>

#include <vector>

namespace {
// Wraps libsodium for passwords, session tokens and class codes. start_secrets() has to succeed
// before the rest is used. Tokens and digests leave as hex text; class codes are drawn from, and
// checked against, this one alphabet.
constexpr char CODE_LETTERS[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
// Leaves out the closing NUL, giving 32 letters.
constexpr size_t CODE_LETTER_COUNT = sizeof CODE_LETTERS - 1;

std::string hex(const unsigned char* bytes, size_t size) {
    // sodium_bin2hex also writes a NUL: 3 bytes need 7 characters, and 6 remain.
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, size);
    out.pop_back();
    return out;
}
}  // namespace

bool start_secrets() {
    // 1 means already started, which is fine too.
    return sodium_init() >= 0;
}

std::string hash_password(const std::string& password) {
    char hash[crypto_pwhash_STRBYTES];
    // The result carries its salt and cost settings, so checking needs no other data.
    if (crypto_pwhash_str(hash, password.data(), password.size(),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return hash;
}

bool password_matches(const std::string& hash, const std::string& password) {
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string random_token(size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    randombytes_buf(buffer.data(), buffer.size());
    return hex(buffer.data(), buffer.size());
}

std::string token_hash(const std::string& token) {
    unsigned char digest[crypto_generichash_BYTES];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()),
                       token.size(), nullptr, 0);
    return hex(digest, sizeof digest);
}

bool same_secret(const std::string& a, const std::string& b) {
    // sodium_memcmp needs equal lengths, so sizes are compared first.
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string random_class_code() {
    std::string code;
    // randombytes_uniform draws each letter with equal chance.
    for (size_t i = 0; i < CLASS_CODE_LENGTH; ++i)
        code += CODE_LETTERS[randombytes_uniform(CODE_LETTER_COUNT)];
    return code;
}

bool looks_like_class_code(const std::string& text) {
    if (text.size() != CLASS_CODE_LENGTH) return false;
    for (char c : text)
        if (std::string_view(CODE_LETTERS).find(c) == std::string_view::npos) return false;
    return true;
}
